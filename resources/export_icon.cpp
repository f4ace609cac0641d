// Writes the program's icon for the desktop to find, from the same drawing the windows use:
// `export_icon PIXELS OUTPUT.png` for one size of the icon theme,
// `export_icon scalable OUTPUT.svg` for the scalable one.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgGenerator>
#include <cstdio>
#include <cstring>

#include "drawn/glyphs.h"

namespace {

// The drawing is made on a 32-pixel grid; the SVG keeps that grid as its view box.
constexpr int kDesignPixels = 32;

bool WriteSvg(const QString& name) {
    QSvgGenerator svg;
    svg.setFileName(name);
    svg.setSize(QSize(kDesignPixels, kDesignPixels));
    svg.setViewBox(QRect(0, 0, kDesignPixels, kDesignPixels));
    svg.setTitle(QStringLiteral("Tolvane"));
    svg.setDescription(QStringLiteral("The Tolvane program icon"));
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    tolvane::DrawProgramIcon(painter, kDesignPixels);
    return painter.end();
}

bool WritePng(int pixels, const QString& name) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        tolvane::DrawProgramIcon(painter, pixels);
    }
    return image.save(name, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: export_icon PIXELS OUTPUT.png | export_icon scalable OUTPUT.svg\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "scalable") == 0) return WriteSvg(output) ? 0 : 1;
    bool number = false;
    const int pixels = QString::fromLatin1(argv[1]).toInt(&number);
    if (!number || pixels < 16 || pixels > 1024) {
        std::fprintf(stderr, "export_icon: '%s' is no icon size (16 to 1024 pixels)\n", argv[1]);
        return 2;
    }
    return WritePng(pixels, output) ? 0 : 1;
}
