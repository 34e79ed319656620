// Writes the application icon, as the program paints it, to PNG files of the
// icon theme's sizes, and its description as the scalable SVG file:
// icon_render FOLDER SIZE... makes FOLDER/SIZExSIZE.png and FOLDER/scalable.svg.

#include "app/res/app_icon.h"
#include "app/res/images.h"
#include "app/res/resource_ids.h"
#include "app/res/shape_svg.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

bool WriteSvg(const QString& file) {
    const QByteArray svg = quillet::res::ShapesToSvg(
        quillet::res::AppIcon(),
        QStringLiteral("The application icon: three packets and a magnifier on the program's "
                       "16 x 16 grid."));
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(svg) == svg.size() &&
           out.flush();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: icon_render FOLDER SIZE...\n");
        return 2;
    }
    // No display is needed to paint into a pixmap.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || size < 1 || size > 1024) {
            std::fprintf(stderr, "icon_render: not a size: %s\n", argv[i]);
            return 2;
        }
        const QPixmap pixmap = quillet::res::ResourceImage(quillet::res::kMainFrame, int(size));
        const QString file = QStringLiteral("%1/%2x%2.png").arg(folder).arg(size);
        if (pixmap.isNull() || !pixmap.save(file, "PNG")) {
            std::fprintf(stderr, "icon_render: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const QString svgFile = folder + QStringLiteral("/scalable.svg");
    if (!WriteSvg(svgFile)) {
        std::fprintf(stderr, "icon_render: cannot write %s\n", qPrintable(svgFile));
        return 1;
    }
    return 0;
}
