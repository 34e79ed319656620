// The application icon's one description against its two forms: the SVG file the
// build writes and the pixels the program paints.

#include "app/res/app_icon.h"
#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/res/shape_svg.h"

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace quillet::res {
namespace {

// What an SVG viewer would draw from the document, read by SVG's own rules for the
// elements an icon uses: an absent fill is black, an absent stroke is none, an absent
// stroke width is 1.
struct ReadSvg {
    QString error;
    QString viewBox;
    QString width;
    QString height;
    bool roundJoinsAndCaps = false;
    std::vector<Shape> shapes;
};

std::optional<double> Number(const QXmlStreamAttributes& attributes, const char* name) {
    bool ok = false;
    const double value = attributes.value(QLatin1String(name)).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// `name` ("fill" or "stroke") with its opacity; nullopt for "none"; false in `ok` for a
// colour that is not #rrggbb.
std::optional<Rgba> Paint(const QXmlStreamAttributes& attributes, const QString& name,
                          const char* absent, bool& ok) {
    const QString text =
        attributes.hasAttribute(name) ? attributes.value(name).toString() : QString(absent);
    if (text == QLatin1String("none")) {
        return std::nullopt;
    }
    bool hexOk = false;
    const uint rgb = text.mid(1).toUInt(&hexOk, 16);
    if (text.size() != 7 || !text.startsWith(QLatin1Char('#')) || !hexOk) {
        ok = false;
        return std::nullopt;
    }
    double opacity = 1;
    const QString opacityName = name + QStringLiteral("-opacity");
    if (attributes.hasAttribute(opacityName)) {
        opacity = attributes.value(opacityName).toDouble(&ok);
    }
    return Rgba{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb),
                std::uint8_t(qRound(opacity * 255))};
}

std::optional<Shape> ReadShape(const QXmlStreamReader& xml) {
    const QXmlStreamAttributes a = xml.attributes();
    Shape shape;
    const auto name = xml.name();
    if (name == QLatin1String("rect")) {
        const auto x = Number(a, "x"), y = Number(a, "y");
        const auto w = Number(a, "width"), h = Number(a, "height");
        if (!x || !y || !w || !h) {
            return std::nullopt;
        }
        shape.geometry = RectShape{*x, *y, *w, *h};
    } else if (name == QLatin1String("circle")) {
        const auto cx = Number(a, "cx"), cy = Number(a, "cy"), r = Number(a, "r");
        if (!cx || !cy || !r) {
            return std::nullopt;
        }
        shape.geometry = CircleShape{*cx, *cy, *r};
    } else if (name == QLatin1String("line")) {
        const auto x1 = Number(a, "x1"), y1 = Number(a, "y1");
        const auto x2 = Number(a, "x2"), y2 = Number(a, "y2");
        if (!x1 || !y1 || !x2 || !y2) {
            return std::nullopt;
        }
        shape.geometry = LineShape{*x1, *y1, *x2, *y2};
    } else {
        return std::nullopt;
    }
    bool ok = true;
    shape.fill = Paint(a, QStringLiteral("fill"), "#000000", ok);
    const std::optional<Rgba> stroke = Paint(a, QStringLiteral("stroke"), "none", ok);
    if (stroke) {
        const double width = a.hasAttribute(QLatin1String("stroke-width"))
                                 ? Number(a, "stroke-width").value_or(-1)
                                 : 1.0;
        shape.stroke = Stroke{*stroke, width};
    }
    return ok ? std::optional<Shape>(shape) : std::nullopt;
}

ReadSvg Read(const QByteArray& document) {
    ReadSvg read;
    QXmlStreamReader xml(document);
    while (!xml.atEnd() && read.error.isEmpty()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QXmlStreamAttributes a = xml.attributes();
        if (xml.name() == QLatin1String("svg")) {
            if (xml.namespaceUri() != QLatin1String("http://www.w3.org/2000/svg")) {
                read.error = QStringLiteral("svg outside the SVG namespace");
            }
            read.viewBox = a.value(QLatin1String("viewBox")).toString();
            read.width = a.value(QLatin1String("width")).toString();
            read.height = a.value(QLatin1String("height")).toString();
        } else if (xml.name() == QLatin1String("g")) {
            read.roundJoinsAndCaps =
                a.value(QLatin1String("stroke-linejoin")) == QLatin1String("round") &&
                a.value(QLatin1String("stroke-linecap")) == QLatin1String("round");
        } else if (const auto shape = ReadShape(xml)) {
            read.shapes.push_back(*shape);
        } else {
            read.error = QStringLiteral("unreadable element ") + xml.name().toString();
        }
    }
    if (xml.hasError()) {
        read.error = xml.errorString();
    }
    return read;
}

TEST(AppIcon, TheBuildsSvgFileIsTheDescription) {
    QFile file(QStringLiteral(QUILLET_APP_ICON_SVG));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << QUILLET_APP_ICON_SVG;
    const ReadSvg svg = Read(file.readAll());
    ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();
    EXPECT_EQ(svg.viewBox, QStringLiteral("0 0 16 16"));
    EXPECT_EQ(svg.width, QStringLiteral("16"));
    EXPECT_EQ(svg.height, QStringLiteral("16"));
    EXPECT_TRUE(svg.roundJoinsAndCaps);
    const std::span<const Shape> shapes = AppIcon().shapes;
    ASSERT_EQ(svg.shapes.size(), shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_TRUE(svg.shapes[i] == shapes[i]) << "shape " << i;
    }
}

// The paints SVG does not default the way the description does: an outline without a
// fill, a shape without an outline, colours one can see through.
TEST(AppIcon, EveryKindOfPaintReadsBackAsWritten) {
    const Rgba ink{40, 40, 48};
    const Shape cases[] = {
        {RectShape{1.5, 2.5, 3, 4}, std::nullopt, Stroke{ink, 1}},
        {RectShape{0, 0, 16, 16}, Rgba{250, 250, 250}, std::nullopt},
        {CircleShape{8, 8, 2.75}, Rgba{200, 230, 255, 200}, Stroke{ink, 1.6}},
        {CircleShape{8, 8, 7}, Rgba{1, 2, 3, 0}, Stroke{Rgba{200, 40, 40, 128}, 0.5}},
        {LineShape{13.125, 9.125, 16.125, 12.125}, std::nullopt, Stroke{ink, 2.4}},
    };
    for (const Shape& shape : cases) {
        const Shape one[] = {shape};
        const ReadSvg svg = Read(ShapesToSvg({16, one}, QStringLiteral("one shape")));
        ASSERT_TRUE(svg.error.isEmpty()) << svg.error.toStdString();
        ASSERT_EQ(svg.shapes.size(), 1u);
        EXPECT_TRUE(svg.shapes[0] == shape) << ShapesToSvg({16, one}, {}).toStdString();
    }
}

// Points of the painted icon that only one shape covers show that shape's fill: the
// three packets in their order, and the corner outside every shape.
TEST(AppIcon, PaintedIconShowsTheDescribedFills) {
    const QImage image = ResourceImage(kMainFrame, 64).toImage();
    const std::span<const Shape> shapes = AppIcon().shapes;
    const struct {
        double x, y;
        std::optional<Rgba> colour;
    } probes[] = {
        {14.6, 4.1, shapes[0].fill},
        {5.6, 7.1, shapes[1].fill},
        {4.1, 12.1, shapes[2].fill},
        {0.6, 0.6, std::nullopt},
    };
    for (const auto& probe : probes) {
        const QColor pixel = image.pixelColor(int(probe.x * 4), int(probe.y * 4));
        if (probe.colour) {
            EXPECT_EQ(pixel, QColor(probe.colour->r, probe.colour->g, probe.colour->b))
                << probe.x << "," << probe.y;
        } else {
            EXPECT_EQ(pixel.alpha(), 0) << probe.x << "," << probe.y;
        }
    }
}

} // namespace
} // namespace quillet::res
