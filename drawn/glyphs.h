#pragma once

#include <QIcon>
#include <QPixmap>

class QPainter;

namespace tolvane {

// The button glyphs, each with an enabled and a greyed image for the disabled button.
enum class Glyph {
    Retry,   // two circling arrows (Open)
    Ok,      // green check mark (Save, About's OK)
    All,     // double check mark (Save as)
    Ignore,  // walking figure (New File)
    Help,    // question mark (Help, Search)
    Abort,   // red cross (Exit)
    Door,    // an open door (Close File), 18 x 18
    Online,  // blue triangles meeting in the middle (About's Online), 16 x 16
};

// Each icon holds pictures drawn at 1x and 2x, so that a scaled screen shows sharp edges.
QIcon GlyphIcon(Glyph glyph);
QSize GlyphSize(Glyph glyph);

QIcon ProgramIcon();  // 32 x 32
// 110 x 95 logical pixels, drawn at `scale` device pixels to each.
QPixmap Logo(qreal scale = 1);

// The program icon's drawing scaled to a square of `pixels`, on any device: the desktop's icon
// sizes and its scalable SVG are drawn from it.
void DrawProgramIcon(QPainter& painter, int pixels);

}  // namespace tolvane
