#include "app/res/shape_svg.h"

#include <QXmlStreamWriter>

namespace quillet::res {
namespace {

QString Number(double value) {
    return QString::number(value, 'g', 8);
}

QString Hex(Rgba colour) {
    return QStringLiteral("#%1%2%3")
        .arg(colour.r, 2, 16, QLatin1Char('0'))
        .arg(colour.g, 2, 16, QLatin1Char('0'))
        .arg(colour.b, 2, 16, QLatin1Char('0'));
}

// SVG colours carry no alpha: a see-through colour gets its opacity beside it.
void WritePaint(QXmlStreamWriter& xml, const QString& name, const std::optional<Rgba>& colour) {
    if (!colour) {
        xml.writeAttribute(name, QStringLiteral("none"));
        return;
    }
    xml.writeAttribute(name, Hex(*colour));
    if (colour->a != 255) {
        xml.writeAttribute(name + QStringLiteral("-opacity"),
                           QString::number(colour->a / 255.0, 'g', 4));
    }
}

void WriteGeometry(QXmlStreamWriter& xml, const Shape& shape) {
    if (const auto* r = std::get_if<RectShape>(&shape.geometry)) {
        xml.writeStartElement(QStringLiteral("rect"));
        xml.writeAttribute(QStringLiteral("x"), Number(r->x));
        xml.writeAttribute(QStringLiteral("y"), Number(r->y));
        xml.writeAttribute(QStringLiteral("width"), Number(r->width));
        xml.writeAttribute(QStringLiteral("height"), Number(r->height));
    } else if (const auto* c = std::get_if<CircleShape>(&shape.geometry)) {
        xml.writeStartElement(QStringLiteral("circle"));
        xml.writeAttribute(QStringLiteral("cx"), Number(c->cx));
        xml.writeAttribute(QStringLiteral("cy"), Number(c->cy));
        xml.writeAttribute(QStringLiteral("r"), Number(c->radius));
    } else if (const auto* l = std::get_if<LineShape>(&shape.geometry)) {
        xml.writeStartElement(QStringLiteral("line"));
        xml.writeAttribute(QStringLiteral("x1"), Number(l->x1));
        xml.writeAttribute(QStringLiteral("y1"), Number(l->y1));
        xml.writeAttribute(QStringLiteral("x2"), Number(l->x2));
        xml.writeAttribute(QStringLiteral("y2"), Number(l->y2));
    }
}

} // namespace

QByteArray ShapesToSvg(const IconDescription& icon, const QString& comment) {
    QByteArray svg;
    QXmlStreamWriter xml(&svg);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeComment(QLatin1Char(' ') + comment + QLatin1Char(' '));
    xml.writeStartElement(QStringLiteral("svg"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    const QString grid = Number(icon.grid);
    xml.writeAttribute(QStringLiteral("width"), grid);
    xml.writeAttribute(QStringLiteral("height"), grid);
    xml.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 %1 %1").arg(grid));
    xml.writeStartElement(QStringLiteral("g"));
    xml.writeAttribute(QStringLiteral("stroke-linejoin"), QStringLiteral("round"));
    xml.writeAttribute(QStringLiteral("stroke-linecap"), QStringLiteral("round"));
    for (const Shape& shape : icon.shapes) {
        WriteGeometry(xml, shape);
        WritePaint(xml, QStringLiteral("fill"), shape.fill);
        WritePaint(xml, QStringLiteral("stroke"),
                   shape.stroke ? std::optional<Rgba>(shape.stroke->colour) : std::nullopt);
        if (shape.stroke) {
            xml.writeAttribute(QStringLiteral("stroke-width"), Number(shape.stroke->width));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return svg;
}

} // namespace quillet::res
