#pragma once

#include <QColor>

class QPalette;

namespace tolvane {

// The colour the style in use fills a menu with, as a menu is drawn: styles paint menus their
// own way (Fusion lightens the base colour, the Windows style uses the window colour), and no
// palette role alone says which.
QColor StyleMenuColour();

// The text area of a closed editor: the menu colour, unless that is the text background itself
// (Fusion's menus are white), where an empty closed editor would look like an open empty
// document; then the grey of a disabled window.
QColor ClosedEditorColour(const QPalette& palette);

}  // namespace tolvane
