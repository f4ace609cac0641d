#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

class QRawFont;

namespace tolvane {

// The forms ask for "MS Sans Serif" at 11 pixels. Where no font of that name is installed, it is
// mapped to Liberation Sans Narrow (Arial Narrow's metrics): at 11 pixels the wider Liberation
// Sans needs 303 pixels for the longest note line, which the 297-pixel memo cannot give, where
// MS Sans Serif needs 290 and the narrow face 248. That font is registered again as "Tolvane Sans"
// with the Windows-1252 characters of 0x80..0x9F also under the code points U+0080..U+009F: a
// Windows-1252 document is drawn by the editing control byte for byte as Latin-1, and those are
// the code points its bytes 0x80..0x9F become. Call once, after the QApplication exists.
void InstallFormFont();

// The forms' font: "MS Sans Serif" at 11 pixels (8 points at 96 dots per inch).
QFont FormFont();

// A copy of an outline font (TrueType or CFF) with the cp1252 glyphs also mapped at U+0080..
// U+009F (the five bytes cp1252 leaves undefined stay unmapped) and the family name `family`.
// Empty when the font's tables cannot be read.
QByteArray FontWithAnsiControlGlyphs(const QRawFont& source, const QString& family);

}  // namespace tolvane
