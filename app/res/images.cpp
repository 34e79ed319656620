#include "app/res/images.h"

#include "app/res/app_icon.h"
#include "app/res/resource_ids.h"
#include "app/res/shape_painter.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygonF>

namespace quillet::res {
namespace {

const QColor kInk(40, 40, 48);
const QColor kBlue(30, 100, 200);
const QColor kGreen(20, 150, 60);
const QColor kRed(200, 40, 40);
const QColor kAmber(230, 160, 20);
const QColor kPaper(250, 250, 250);

QPen Pen(const QColor& colour, qreal width = 1.2) {
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

void DrawPage(QPainter& p) {
    p.setPen(Pen(kInk));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
}

void DrawMagnifier(QPainter& p, QPointF centre, qreal radius) {
    p.setPen(Pen(kInk, 1.6));
    p.setBrush(QColor(200, 230, 255, 200));
    p.drawEllipse(centre, radius, radius);
    const QPointF handle = centre + QPointF(radius * 0.75, radius * 0.75);
    p.setPen(Pen(kInk, 2.4));
    p.drawLine(handle, handle + QPointF(3, 3));
}

void DrawAdapterCard(QPainter& p) {
    p.setPen(Pen(kInk, 1));
    p.setBrush(kGreen);
    p.drawRect(QRectF(1.5, 3.5, 13, 8));
    p.setBrush(kInk);
    p.drawRect(QRectF(4.5, 5.5, 4, 4));
    p.setBrush(QColor(220, 190, 60));
    for (int x = 3; x <= 12; x += 2) {
        p.drawRect(QRectF(x, 11.5, 1, 2));
    }
    p.setBrush(QColor(190, 190, 190));
    p.drawRect(QRectF(10.5, 5.5, 3, 3));
}

void DrawFunnel(QPainter& p) {
    QPolygonF funnel;
    funnel << QPointF(1.5, 2.5) << QPointF(14.5, 2.5) << QPointF(9.5, 8.5) << QPointF(9.5, 14)
           << QPointF(6.5, 12.5) << QPointF(6.5, 8.5);
    p.setPen(Pen(kInk));
    p.setBrush(kAmber);
    p.drawPolygon(funnel);
}

void DrawCheckBox(QPainter& p, bool on) {
    p.setPen(Pen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (on) {
        p.setPen(Pen(kGreen, 2.2));
        QPolygonF tick;
        tick << QPointF(4.5, 8) << QPointF(7, 10.8) << QPointF(11.8, 5);
        p.drawPolyline(tick);
    }
}

void DrawGauge(QPainter& p) {
    p.setPen(Pen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(QRectF(1.5, 4.5, 13, 7));
    p.setBrush(kBlue);
    p.drawRect(QRectF(1.5, 4.5, 8, 7));
    p.setPen(Pen(kInk, 1));
    for (int x = 4; x <= 13; x += 3) {
        p.drawLine(QPointF(x, 11.5), QPointF(x, 13.5));
    }
}

void DrawLines(QPainter& p, qreal left, qreal top, int count) {
    p.setPen(Pen(kInk, 1));
    for (int i = 0; i < count; ++i) {
        p.drawLine(QPointF(left, top + 2.5 * i), QPointF(left + 6, top + 2.5 * i));
    }
}

void DrawBars(QPainter& p) {
    p.setPen(Pen(kInk, 1));
    const qreal heights[] = {5, 10, 7, 12};
    const QColor colours[] = {kBlue, kGreen, kAmber, kRed};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(colours[i]);
        p.drawRect(QRectF(1.5 + 3.5 * i, 14.5 - heights[i], 2.5, heights[i]));
    }
}

void DrawText(QPainter& p, const QRectF& box, const QString& text, const QColor& colour,
              qreal pointSize, bool bold = true) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qRound(pointSize));
    font.setBold(bold);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

// Draws image `id` on a 16 x 16 grid; false when there is no such image.
bool DrawImage(QPainter& p, int id) {
    switch (id) {
    case kMainFrame:
        PaintShapes(p, AppIcon().shapes);
        return true;
    case kIconAdapterDialog:
    case kBitmapAdapter:
        DrawAdapterCard(p);
        return true;
    case kIconEthernet:
        p.setPen(Pen(kInk, 1));
        p.setBrush(kBlue);
        p.drawRect(QRectF(3.5, 2.5, 9, 8));
        p.setBrush(QColor(220, 190, 60));
        for (int x = 5; x <= 10; x += 2) {
            p.drawRect(QRectF(x, 3.5, 1, 3));
        }
        p.setPen(Pen(kBlue.darker(130), 2.4));
        p.drawLine(QPointF(8, 11), QPointF(8, 15));
        return true;
    case kIconRoot:
        PaintShapes(p, PacketStack().shapes);
        return true;
    case kIconProtocol:
        p.setPen(Pen(kInk, 1));
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF() << QPointF(8, 2) << QPointF(14, 8) << QPointF(8, 14)
                                  << QPointF(2, 8));
        return true;
    case kIconTotals:
        DrawText(p, QRectF(0, 0, 16, 16), QStringLiteral("\u03a3"), kBlue, 14);
        return true;
    case kIconFilterDialog:
    case kBitmapFilter:
        DrawFunnel(p);
        return true;
    case kIconBufferDialog:
    case kBitmapBufferSize:
        DrawGauge(p);
        return true;
    case kBitmapExit:
        p.setPen(Pen(kInk, 1));
        p.setBrush(QColor(160, 110, 60));
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.setPen(Pen(kRed, 2));
        p.drawLine(QPointF(8, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(12, 5.5), QPointF(14.5, 8));
        p.drawLine(QPointF(12, 10.5), QPointF(14.5, 8));
        return true;
    case kBitmapAbout:
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        DrawText(p, QRectF(0, 0.5, 16, 16), QStringLiteral("i"), Qt::white, 11);
        return true;
    case kBitmapStop:
        p.setPen(Pen(kRed.darker(140), 1));
        p.setBrush(kRed);
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        return true;
    case kBitmapStart:
        p.setPen(Pen(kGreen.darker(140), 1));
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF() << QPointF(4, 2.5) << QPointF(13.5, 8) << QPointF(4, 13.5));
        return true;
    case kBitmapDetails:
        DrawPage(p);
        DrawLines(p, 5, 4.5, 4);
        DrawMagnifier(p, QPointF(10.5, 10.5), 2.8);
        return true;
    case kBitmapStatistics:
        DrawBars(p);
        return true;
    case kBitmapFile:
        p.setPen(Pen(kInk, 1));
        p.setBrush(kBlue);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        return true;
    case kBitmapClear:
        DrawPage(p);
        p.setPen(Pen(kRed, 2));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        return true;
    case kBitmapCheckOff:
        DrawCheckBox(p, false);
        return true;
    case kBitmapCheckOn:
        DrawCheckBox(p, true);
        return true;
    case kBitmapHelp:
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        DrawText(p, QRectF(0, 0.5, 16, 16), QStringLiteral("?"), Qt::white, 11);
        return true;
    default:
        return false;
    }
}

QPixmap Render(int id, QSizeF grid, QSize pixels, qreal scale) {
    QPixmap pixmap(pixels * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(pixels.width() / grid.width(), pixels.height() / grid.height());
    if (!DrawImage(p, id)) {
        return {};
    }
    p.end();
    return pixmap;
}

} // namespace

QPixmap ResourceImage(int id, int size) {
    return Render(id, QSizeF(16, 16), QSize(size, size), 1.0);
}

QIcon ResourceIcon(int id) {
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        const QPixmap pixmap = ResourceImage(id, size);
        if (pixmap.isNull()) {
            return {};
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap ToolbarImage(int index, qreal scale) {
    const QSize pixels(kToolbarImageWidth, kToolbarImageHeight);
    switch (index) {
    case kToolbarStart:
        return Render(kBitmapStart, QSizeF(16, 16), pixels, scale);
    case kToolbarStop:
        return Render(kBitmapStop, QSizeF(16, 16), pixels, scale);
    case kToolbarDetails:
        return Render(kBitmapDetails, QSizeF(16, 16), pixels, scale);
    case kToolbarStatistics:
        return Render(kBitmapStatistics, QSizeF(16, 16), pixels, scale);
    case kToolbarFont: {
        QPixmap pixmap(pixels * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The large letter in the buttons' text colour, so it reads on a dark bar too.
        DrawText(p, QRectF(-1, 1, 10, 14), QStringLiteral("A"),
                 QGuiApplication::palette().color(QPalette::ButtonText), 12);
        DrawText(p, QRectF(8, 4, 8, 11), QStringLiteral("A"), kBlue, 8);
        return pixmap;
    }
    default:
        return {};
    }
}

} // namespace quillet::res
