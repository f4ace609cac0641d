#pragma once

#include <QColor>

namespace tolvane {

// The colour the style in use fills a menu with, as a menu is drawn: styles paint menus their
// own way (Fusion lightens the base colour, the Windows style uses the window colour), and no
// palette role alone says which.
QColor StyleMenuColour();

}  // namespace tolvane
