// Writes the program's icon for the desktop to find, from the same drawing the windows use:
// `export_icon PIXELS OUTPUT.png` for one size of the icon theme,
// `export_icon scalable OUTPUT.svg` for the scalable one,
// `export_icon ico OUTPUT.ico` for the Windows program's icon resource (16 to 256 pixels).
#include <QBuffer>
#include <QFile>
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

QImage Drawn(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        tolvane::DrawProgramIcon(painter, pixels);
    }
    return image;
}

bool WritePng(int pixels, const QString& name) {
    return Drawn(pixels).save(name, "PNG");
}

void Put16(QByteArray& out, unsigned value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8 & 0xFF));
}

void Put32(QByteArray& out, unsigned value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// An ICO file whose pictures are PNG images, as Windows has read them since Vista: the shell
// picks the size it shows from the directory.
bool WriteIco(const QString& name) {
    const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
    const unsigned count = sizeof sizes / sizeof sizes[0];
    QList<QByteArray> pictures;
    for (const int pixels : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !Drawn(pixels).save(&buffer, "PNG")) return false;
        pictures.append(png);
    }
    QByteArray ico;
    Put16(ico, 0);
    Put16(ico, 1);  // an icon, not a cursor
    Put16(ico, count);
    unsigned offset = 6 + 16 * count;
    for (unsigned i = 0; i < count; ++i) {
        ico.append(static_cast<char>(sizes[i] & 0xFF));  // 256 is written as 0
        ico.append(static_cast<char>(sizes[i] & 0xFF));
        ico.append('\0');  // no palette
        ico.append('\0');
        Put16(ico, 1);   // planes
        Put16(ico, 32);  // bits per pixel
        Put32(ico, static_cast<unsigned>(pictures[i].size()));
        Put32(ico, offset);
        offset += static_cast<unsigned>(pictures[i].size());
    }
    for (const QByteArray& png : pictures) ico.append(png);
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size() && file.flush();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: export_icon PIXELS OUTPUT.png | export_icon scalable OUTPUT.svg | "
                     "export_icon ico OUTPUT.ico\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "scalable") == 0) return WriteSvg(output) ? 0 : 1;
    if (std::strcmp(argv[1], "ico") == 0) return WriteIco(output) ? 0 : 1;
    bool number = false;
    const int pixels = QString::fromLatin1(argv[1]).toInt(&number);
    if (!number || pixels < 16 || pixels > 1024) {
        std::fprintf(stderr, "export_icon: '%s' is no icon size (16 to 1024 pixels)\n", argv[1]);
        return 2;
    }
    return WritePng(pixels, output) ? 0 : 1;
}
