#include "drawn/menu_colour.h"

#include <QImage>
#include <QMenu>

#include "os/desktop.h"

namespace tolvane {

QColor StyleMenuColour() {
    // Windows says what colour its menus are; elsewhere the style decides.
    if (const auto system = os::SystemMenuColour()) return QColor::fromRgb(*system);
    QMenu menu;
    menu.addAction(QStringLiteral("M"));
    const QImage picture = menu.grab().toImage();
    if (picture.isNull()) return menu.palette().color(QPalette::Window);
    // Inside the frame, right of the item's text, where nothing but the background is drawn.
    return QColor(picture.pixel(picture.width() - 4, picture.height() / 2));
}

}  // namespace tolvane
