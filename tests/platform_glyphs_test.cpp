/*
 * Checks the icons and the logo that the glyphs module hands out. Each glyph icon and the program
 * icon must carry an enabled and a greyed image, both at the glyph's own size and at twice that
 * size. The logo must be a full-colour picture of a fixed size, with a denser twin at twice the
 * pixels. Three helpers turn a pixmap into an ARGB32 image, count the pixels that have any alpha,
 * and test whether every visible pixel is grey; the shared check runs them over both modes and
 * both densities.
 */
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/glyphs.h"

namespace tolvane {
namespace {

// Converts to ARGB32 so that pixel() returns alpha and colour as the helpers below read them,
// whatever format the icon's pixmap came in.
QImage ImageOf(const QIcon& icon, QSize size, QIcon::Mode mode) {
    return icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts every pixel whose alpha is above zero, so half-transparent edges count as drawn; a fully
// transparent image gives 0.
int VisiblePixels(const QImage& image) {
    int visible = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) visible += qAlpha(image.pixel(x, y)) > 0;
    return visible;
}

// Skips fully transparent pixels and checks only the visible ones for equal red, green and blue,
// so a fully transparent image also counts as grey.
bool IsGrey(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 0 &&
                (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel)))
                return false;
        }
    }
    return true;
}

// Qt would otherwise make up a disabled image of its own: the icon must carry the greyed one, and
// a picture drawn at twice the density for a screen scaled by 2, not its small one blown up.
void ExpectEnabledAndGreyedImages(const QIcon& icon, QSize size, const char* name) {
    // Exactly the base size and its double, in that order, in both modes; with no Disabled images
    // of its own the icon would list none for that mode.
    const QList<QSize> sizes{size, size * 2};
    EXPECT_EQ(icon.availableSizes(QIcon::Normal), sizes) << name;
    EXPECT_EQ(icon.availableSizes(QIcon::Disabled), sizes) << name;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        // Asked for the base size at ratio 2.0, the icon must give its own dense image: for 18x18
        // a 36x36 pixmap with ratio 2, grey only in Disabled mode.
        const QPixmap dense = icon.pixmap(size, 2.0, mode);
        EXPECT_EQ(dense.size(), size * 2) << name;
        EXPECT_EQ(dense.devicePixelRatio(), 2.0) << name;
        EXPECT_EQ(IsGrey(dense.toImage().convertToFormat(QImage::Format_ARGB32)),
                  mode == QIcon::Disabled)
            << name;
    }
    const QImage enabled = ImageOf(icon, size, QIcon::Normal);
    const QImage greyed = ImageOf(icon, size, QIcon::Disabled);
    EXPECT_EQ(enabled.size(), size) << name;
    EXPECT_EQ(greyed.size(), size) << name;
    // With integer division, an 18x18 image (324 pixels) needs more than 40 visible pixels when
    // enabled and more than 32 when greyed.
    EXPECT_GT(VisiblePixels(enabled), size.width() * size.height() / 8) << name;
    EXPECT_GT(VisiblePixels(greyed), size.width() * size.height() / 10) << name;
    EXPECT_FALSE(IsGrey(enabled)) << name;
    EXPECT_TRUE(IsGrey(greyed)) << name;
}

// Each entry pairs a glyph with the size GlyphSize must report for it; Online is the only one at
// 16x16.
TEST(Glyphs, EveryGlyphHasAnEnabledAndAGreyedImageOfItsSize) {
    const struct {
        Glyph glyph;
        const char* name;
        QSize size;
    } glyphs[] = {
        {Glyph::Retry, "Retry", {18, 18}}, {Glyph::Ok, "Ok", {18, 18}},
        {Glyph::All, "All", {18, 18}},     {Glyph::Ignore, "Ignore", {18, 18}},
        {Glyph::Help, "Help", {18, 18}},   {Glyph::Abort, "Abort", {18, 18}},
        {Glyph::Door, "Door", {18, 18}},   {Glyph::Online, "Online", {16, 16}},
    };
    for (const auto& glyph : glyphs) {
        EXPECT_EQ(GlyphSize(glyph.glyph), glyph.size) << glyph.name;
        ExpectEnabledAndGreyedImages(GlyphIcon(glyph.glyph), glyph.size, glyph.name);
    }
    ExpectEnabledAndGreyedImages(ProgramIcon(), {32, 32}, "program icon");
}

TEST(Glyphs, LogoIsATrueColourPictureOfItsSize) {
    const QImage logo = Logo().toImage().convertToFormat(QImage::Format_ARGB32);
    // Opaque at its centre pixel (55, 47), and not all grey: at least one visible pixel has
    // colour.
    ASSERT_EQ(logo.size(), QSize(110, 95));
    EXPECT_EQ(qAlpha(logo.pixel(55, 47)), 255);
    EXPECT_FALSE(IsGrey(logo));

    // Logo(2) has twice the pixels, 220x190, but the same device-independent size, 110x95, so it
    // takes the 1x logo's place in a layout.
    const QPixmap dense = Logo(2);
    EXPECT_EQ(dense.size(), QSize(220, 190));
    EXPECT_EQ(dense.deviceIndependentSize(), QSizeF(110, 95));
}

}  // namespace
}  // namespace tolvane
