#include "drawn/glyphs.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <functional>

namespace tolvane {
namespace {

using Painting = std::function<void(QPainter&)>;

// Paintings are drawn in logical pixels; `scale` device pixels to each, so that a high-density
// screen gets a picture drawn at its own resolution rather than a small one blown up.
QImage Paint(QSize size, const Painting& paint, qreal scale = 1) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

// The scales the icons carry pictures for; QIcon takes the nearest for any other.
constexpr qreal kIconScales[] = {1, 2};

// Classic disabled glyphs are an etched silhouette: the dark parts of the image in the button's
// shadow grey over a white copy shifted one pixel down and right. Pale parts drop out, as they
// would vanish against the button face anyway; the rest keeps a trace of its shading.
QImage Greyed(const QImage& enabled) {
    const QImage source = enabled.convertToFormat(QImage::Format_ARGB32);
    const qreal scale = enabled.devicePixelRatio();
    QImage shadow(source.size(), QImage::Format_ARGB32);
    QImage highlight(source.size(), QImage::Format_ARGB32);
    shadow.fill(Qt::transparent);
    highlight.fill(Qt::transparent);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = source.pixel(x, y);
            const int lightness = qGray(pixel);
            const int weight = qAlpha(pixel) * qBound(0, (235 - lightness) * 2, 255) / 255;
            if (weight == 0) continue;
            const int grey = 128 + lightness / 4;
            shadow.setPixel(x, y, qRgba(grey, grey, grey, weight));
            highlight.setPixel(x, y, qRgba(255, 255, 255, weight));
        }
    }
    QImage greyed(source.size(), QImage::Format_ARGB32_Premultiplied);
    greyed.fill(Qt::transparent);
    {
        // The etch is one logical pixel deep at every scale.
        QPainter painter(&greyed);
        const int shift = qRound(scale);
        painter.drawImage(shift, shift, highlight);
        painter.drawImage(0, 0, shadow);
    }
    greyed.setDevicePixelRatio(scale);
    return greyed;
}

QIcon IconOf(QSize size, const Painting& paint) {
    QIcon icon;
    for (const qreal scale : kIconScales) {
        const QImage enabled = Paint(size, paint, scale);
        icon.addPixmap(QPixmap::fromImage(enabled), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(Greyed(enabled)), QIcon::Disabled);
    }
    return icon;
}

QPen Stroke(const QColor& colour, qreal width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A stroke drawn twice, dark and wide under bright and narrow, reads as an outlined shape at
// 18 pixels, the way the classic glyphs are drawn.
void OutlinedStroke(QPainter& p, const QPainterPath& path, const QColor& edge, const QColor& fill,
                    qreal width) {
    p.strokePath(path, Stroke(edge, width + 1.4));
    p.strokePath(path, Stroke(fill, width));
}

QPainterPath Polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    auto point = points.begin();
    path.moveTo(*point);
    for (++point; point != points.end(); ++point) path.lineTo(*point);
    return path;
}

const QColor kDarkGreen(0, 96, 0);
const QColor kGreen(32, 176, 32);

// One arc of the circling arrows with its head at the end, running anticlockwise on screen
// from `from` degrees through `sweep` degrees.
void CirclingArrow(QPainter& p, qreal from, qreal sweep) {
    const QPointF centre(9, 9);
    const qreal radius = 5.0;
    QPainterPath arc;
    arc.arcMoveTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), from);
    arc.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), from,
              sweep);
    OutlinedStroke(p, arc, kDarkGreen, kGreen, 2.0);

    // Qt's angles run anticlockwise with y pointing down: the point at angle a is
    // (cos a, -sin a) and the direction of travel is (-sin a, -cos a).
    const qreal end = qDegreesToRadians(from + sweep);
    const QPointF tip = centre + QPointF(qCos(end), -qSin(end)) * radius;
    const QPointF ahead(-qSin(end), -qCos(end));
    const QPointF outward(qCos(end), -qSin(end));
    QPolygonF head;
    head << tip + ahead * 4.2 << tip + outward * 3.6 << tip - outward * 3.6;
    p.setPen(QPen(kDarkGreen, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kGreen);
    p.drawPolygon(head);
}

void PaintRetry(QPainter& p) {
    CirclingArrow(p, 215, 95);
    CirclingArrow(p, 35, 95);
}

void PaintOk(QPainter& p) {
    OutlinedStroke(p, Polyline({{3.5, 9.5}, {7.5, 13.5}, {14.5, 4.5}}), kDarkGreen, kGreen, 2.4);
}

void PaintAll(QPainter& p) {
    OutlinedStroke(p, Polyline({{1.5, 9.5}, {4.5, 12.5}, {10, 4.5}}), kDarkGreen, kGreen, 2.0);
    OutlinedStroke(p, Polyline({{7, 10.5}, {10, 13.5}, {16.5, 4.5}}), kDarkGreen, kGreen, 2.0);
}

void PaintIgnore(QPainter& p) {
    const QColor body(0, 96, 96);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QPointF(10.5, 2.8), 2.0, 2.0);
    const QPen limb = Stroke(body, 1.9);
    p.strokePath(Polyline({{10, 5.8}, {8.6, 10.6}}), Stroke(body, 2.6));
    p.strokePath(Polyline({{9.6, 6.6}, {12.4, 8.6}, {14.6, 8}}), limb);
    p.strokePath(Polyline({{9.6, 6.6}, {7, 8.2}, {5.6, 10.6}}), limb);
    p.strokePath(Polyline({{8.6, 10.6}, {11.2, 13}, {11.8, 16.4}}), limb);
    p.strokePath(Polyline({{8.6, 10.6}, {6.8, 13.6}, {3.6, 15.2}}), limb);
}

void PaintHelp(QPainter& p) {
    const QColor edge(0, 64, 96);
    const QColor fill(0, 128, 160);
    QPainterPath hook;
    hook.moveTo(5.2, 6.4);
    hook.cubicTo(5.2, 1.6, 12.8, 1.6, 12.8, 6.0);
    hook.cubicTo(12.8, 8.8, 9, 8.8, 9, 12);
    OutlinedStroke(p, hook, edge, fill, 2.4);
    p.setPen(QPen(edge, 1.0));
    p.setBrush(fill);
    p.drawEllipse(QPointF(9, 15.4), 1.7, 1.7);
}

void PaintAbort(QPainter& p) {
    const QColor edge(128, 0, 0);
    const QColor fill(224, 24, 24);
    QPainterPath cross = Polyline({{4.5, 4.5}, {13.5, 13.5}});
    cross.addPath(Polyline({{13.5, 4.5}, {4.5, 13.5}}));
    p.strokePath(cross, Stroke(edge, 4.4));
    p.strokePath(cross, Stroke(fill, 3.0));
}

void PaintDoor(QPainter& p) {
    // The opening, lit from outside, then the leaf swung inwards on its left hinge.
    const QRectF frame(4.5, 1.5, 10, 15.5);
    p.setPen(QPen(QColor(96, 64, 32), 1.2));
    p.setBrush(QColor(255, 240, 160));
    p.drawRect(frame);
    p.setPen(QPen(QColor(128, 128, 128), 1.0));
    p.drawLine(QPointF(1, 17), QPointF(17, 17));
    QPolygonF leaf;
    leaf << QPointF(5, 2) << QPointF(10.5, 4) << QPointF(10.5, 15) << QPointF(5, 16.5);
    QLinearGradient wood(5, 0, 10.5, 0);
    wood.setColorAt(0, QColor(120, 72, 32));
    wood.setColorAt(1, QColor(176, 112, 56));
    p.setPen(QPen(QColor(80, 48, 16), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(wood);
    p.drawPolygon(leaf);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(232, 200, 64));
    p.drawEllipse(QPointF(9.3, 9.6), 0.9, 0.9);
}

void PaintOnline(QPainter& p) {
    const QPointF centre(8, 8);
    p.setPen(QPen(QColor(0, 0, 128), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(QColor(32, 80, 224));
    for (int quarter = 0; quarter < 4; ++quarter) {
        p.save();
        p.translate(centre);
        p.rotate(90 * quarter);
        QPolygonF triangle;
        triangle << QPointF(0, -1.2) << QPointF(-4.5, -7) << QPointF(4.5, -7);
        p.drawPolygon(triangle);
        p.restore();
    }
}

void PaintProgramIcon(QPainter& p) {
    // A sheet of text whose lines end in line-break arrows, with an "LF" tab: what the program
    // is about, without any third-party mark.
    QPainterPath sheet;
    sheet.moveTo(4.5, 1.5);
    sheet.lineTo(20.5, 1.5);
    sheet.lineTo(26.5, 7.5);
    sheet.lineTo(26.5, 30.5);
    sheet.lineTo(4.5, 30.5);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(64, 64, 64), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    QLinearGradient paper(0, 0, 32, 32);
    paper.setColorAt(0, Qt::white);
    paper.setColorAt(1, QColor(220, 226, 236));
    p.setBrush(paper);
    p.drawPath(sheet);
    QPolygonF ear;
    ear << QPointF(20.5, 1.5) << QPointF(20.5, 7.5) << QPointF(26.5, 7.5);
    p.setBrush(QColor(200, 204, 212));
    p.drawPolygon(ear);

    const QColor arrow(0, 112, 192);
    const qreal ends[] = {13, 15, 11};
    for (int line = 0; line < 3; ++line) {
        const qreal y = 6.5 + 5 * line;
        p.setPen(QPen(QColor(120, 120, 128), 1.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(7, y), QPointF(ends[line], y));
        // The line break: down and back, with a head pointing left.
        const qreal x = ends[line] + 5.5;
        p.setPen(QPen(arrow, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPolyline(QPolygonF() << QPointF(x, y - 2.5) << QPointF(x, y) << QPointF(x - 2, y));
        p.setPen(Qt::NoPen);
        p.setBrush(arrow);
        p.drawPolygon(QPolygonF() << QPointF(x - 4.5, y) << QPointF(x - 2, y - 2)
                                  << QPointF(x - 2, y + 2));
    }

    // The tab: "LF" stroked by hand, so that it looks the same whatever fonts are installed.
    const QRectF tab(9.5, 19.5, 15, 9);
    p.setPen(QPen(QColor(0, 64, 128), 1.0));
    p.setBrush(QColor(0, 96, 176));
    p.drawRoundedRect(tab, 2, 2);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolyline(QPolygonF() << QPointF(12.5, 21.8) << QPointF(12.5, 26.2) << QPointF(16, 26.2));
    p.drawPolyline(QPolygonF() << QPointF(22, 21.8) << QPointF(18.5, 21.8) << QPointF(18.5, 26.2));
    p.drawLine(QPointF(18.5, 24), QPointF(21, 24));
}

void PaintLogo(QPainter& p) {
    QLinearGradient sky(0, 0, 0, 95);
    sky.setColorAt(0, QColor(214, 232, 250));
    sky.setColorAt(1, QColor(120, 164, 216));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(0, 0, 110, 95), 10, 10);

    // The sheet, tilted a little, with lines that each end in a line break.
    p.save();
    p.translate(55, 34);
    p.rotate(-6);
    QPainterPath sheet;
    sheet.moveTo(-24, -28);
    sheet.lineTo(14, -28);
    sheet.lineTo(24, -18);
    sheet.lineTo(24, 28);
    sheet.lineTo(-24, 28);
    sheet.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawPath(sheet.translated(2.5, 2.5));
    QLinearGradient paper(-24, -28, 24, 28);
    paper.setColorAt(0, Qt::white);
    paper.setColorAt(1, QColor(226, 230, 238));
    p.setPen(QPen(QColor(72, 80, 96), 1.2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(paper);
    p.drawPath(sheet);
    p.setBrush(QColor(200, 206, 218));
    p.drawPolygon(QPolygonF() << QPointF(14, -28) << QPointF(14, -18) << QPointF(24, -18));

    const qreal ends[] = {2, 8, -4, 6, -2};
    const QColor arrow(0, 128, 64);
    for (int line = 0; line < 5; ++line) {
        const qreal y = -18 + 9.5 * line;
        p.setPen(QPen(QColor(112, 120, 136), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(-18, y), QPointF(ends[line], y));
        const qreal x = ends[line] + 11;
        p.setPen(QPen(arrow, 1.8, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPolyline(QPolygonF() << QPointF(x, y - 4.5) << QPointF(x, y) << QPointF(x - 4, y));
        p.setPen(Qt::NoPen);
        p.setBrush(arrow);
        p.drawPolygon(QPolygonF() << QPointF(x - 7, y) << QPointF(x - 3.5, y - 3)
                                  << QPointF(x - 3.5, y + 3));
    }
    p.restore();

    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    font.setPixelSize(19);
    QPainterPath word;
    word.addText(0, 0, font, QStringLiteral("Tolvane"));
    const QRectF bounds = word.boundingRect();
    const qreal scale = qMin(1.0, 100 / bounds.width());
    p.translate(55, 88);
    p.scale(scale, scale);
    p.translate(-bounds.center().x(), -bounds.bottom());
    p.setPen(QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(word);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 48, 112));
    p.drawPath(word);
}

Painting PaintingOf(Glyph glyph) {
    switch (glyph) {
        case Glyph::Retry:
            return PaintRetry;
        case Glyph::Ok:
            return PaintOk;
        case Glyph::All:
            return PaintAll;
        case Glyph::Ignore:
            return PaintIgnore;
        case Glyph::Help:
            return PaintHelp;
        case Glyph::Abort:
            return PaintAbort;
        case Glyph::Door:
            return PaintDoor;
        case Glyph::Online:
            return PaintOnline;
    }
    return [](QPainter&) {};
}

}  // namespace

QSize GlyphSize(Glyph glyph) {
    return glyph == Glyph::Online ? QSize(16, 16) : QSize(18, 18);
}

QIcon GlyphIcon(Glyph glyph) {
    return IconOf(GlyphSize(glyph), PaintingOf(glyph));
}

QIcon ProgramIcon() {
    return IconOf(QSize(32, 32), PaintProgramIcon);
}

QPixmap Logo(qreal scale) {
    return QPixmap::fromImage(Paint(QSize(110, 95), PaintLogo, scale));
}

void DrawProgramIcon(QPainter& painter, int pixels) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / 32.0, pixels / 32.0);
    PaintProgramIcon(painter);
    painter.restore();
}

}  // namespace tolvane
