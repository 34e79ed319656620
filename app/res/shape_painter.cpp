#include "app/res/shape_painter.h"

#include <QPainter>
#include <QPen>

namespace quillet::res {
namespace {

QPen ToPen(const std::optional<Stroke>& stroke) {
    if (!stroke) {
        return Qt::NoPen;
    }
    QPen pen(ToQColor(stroke->colour), stroke->width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

} // namespace

QColor ToQColor(Rgba colour) {
    return QColor(colour.r, colour.g, colour.b, colour.a);
}

void PaintShapes(QPainter& painter, std::span<const Shape> shapes) {
    painter.save();
    for (const Shape& shape : shapes) {
        painter.setPen(ToPen(shape.stroke));
        painter.setBrush(shape.fill ? QBrush(ToQColor(*shape.fill)) : QBrush(Qt::NoBrush));
        if (const auto* r = std::get_if<RectShape>(&shape.geometry)) {
            painter.drawRect(QRectF(r->x, r->y, r->width, r->height));
        } else if (const auto* c = std::get_if<CircleShape>(&shape.geometry)) {
            painter.drawEllipse(QPointF(c->cx, c->cy), c->radius, c->radius);
        } else if (const auto* l = std::get_if<LineShape>(&shape.geometry)) {
            painter.drawLine(QPointF(l->x1, l->y1), QPointF(l->x2, l->y2));
        }
    }
    painter.restore();
}

} // namespace quillet::res
