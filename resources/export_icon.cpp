// Writes the program's icon as a PNG for the desktop to find; the icon itself is painted in code.
#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

#include "platform/glyphs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_icon OUTPUT.png\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QPixmap icon = tolvane::ProgramIcon().pixmap(32, 32);
    return icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
