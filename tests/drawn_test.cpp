// What the windows draw in code: the button glyphs and the logo, and the form font that draws
// the Windows-1252 characters.
#include <gtest/gtest.h>

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QRawFont>

#include "drawn/form_font.h"
#include "drawn/glyphs.h"
#include "drawn/menu_colour.h"

namespace tolvane {
namespace {

// Renders the icon at `size` in the given mode and converts it to ARGB32, so that qAlpha, qRed and
// the like read plain 8-bit channels whatever format the pixmap came in.
QImage ImageOf(const QIcon& icon, QSize size, QIcon::Mode mode) {
    return icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the pixels with any alpha at all; a fully transparent image gives 0, which is how the
// glyph checks reject a blank picture.
int VisiblePixels(const QImage& image) {
    int visible = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) visible += qAlpha(image.pixel(x, y)) > 0;
    return visible;
}

// Only pixels with some alpha are looked at, so a fully transparent image also counts as grey;
// that is why the callers check VisiblePixels beside it.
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
    // Exactly two sizes per mode, the designed one and its double, in that order: for an 18x18
    // glyph the list must be {18x18, 36x36}.
    const QList<QSize> sizes{size, size * 2};
    EXPECT_EQ(icon.availableSizes(QIcon::Normal), sizes) << name;
    EXPECT_EQ(icon.availableSizes(QIcon::Disabled), sizes) << name;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        // Asked for at a device pixel ratio of 2, the pixmap must come back at twice the pixel
        // size with ratio 2, and it must be grey exactly in the disabled mode.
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
    // Integer thresholds: for 18x18 (324 pixels) the enabled image needs more than 40 visible
    // pixels and the greyed one more than 32.
    EXPECT_GT(VisiblePixels(enabled), size.width() * size.height() / 8) << name;
    EXPECT_GT(VisiblePixels(greyed), size.width() * size.height() / 10) << name;
    EXPECT_FALSE(IsGrey(enabled)) << name;
    EXPECT_TRUE(IsGrey(greyed)) << name;
}

// Every glyph is 18x18 except Online at 16x16, the icon size the About window's Online button is
// checked for.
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
    // The program icon passes the same checks at 32x32, and so at 64x64 for the dense picture.
    ExpectEnabledAndGreyedImages(ProgramIcon(), {32, 32}, "program icon");
}

TEST(Glyphs, LogoIsATrueColourPictureOfItsSize) {
    const QImage logo = Logo().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(logo.size(), QSize(110, 95));
    // The pixel near the middle of the 110x95 picture must be fully opaque.
    EXPECT_EQ(qAlpha(logo.pixel(55, 47)), 255);
    EXPECT_FALSE(IsGrey(logo));

    // Logo(2) is the double-density picture: 220x190 pixels that lay out as 110x95, the size of
    // Logo().
    const QPixmap dense = Logo(2);
    EXPECT_EQ(dense.size(), QSize(220, 190));
    EXPECT_EQ(dense.deviceIndependentSize(), QSizeF(110, 95));
}

// Glyph index 0 is the font's missing glyph, so 0 here, or an empty result, means the font does
// not draw `c`.
quint32 GlyphOf(const QRawFont& font, char32_t c) {
    const auto glyphs = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return glyphs.isEmpty() ? 0u : glyphs.front();
}

// Three sample bytes must share the glyph of their Windows-1252 character: 0x80 the euro sign,
// 0x93 the left double quote, 0x9F the capital Y with diaeresis; 0x81, which the code page leaves
// undefined, must keep no glyph.
void ExpectTheCodePageAtTheControlCodePoints(const QRawFont& font) {
    const std::string family = font.familyName().toStdString();
    EXPECT_NE(GlyphOf(font, 0x20AC), 0u) << family;
    EXPECT_EQ(GlyphOf(font, 0x80), GlyphOf(font, 0x20AC)) << family;
    EXPECT_EQ(GlyphOf(font, 0x93), GlyphOf(font, 0x201C)) << family;
    EXPECT_EQ(GlyphOf(font, 0x9F), GlyphOf(font, 0x178)) << family;
    EXPECT_EQ(GlyphOf(font, 0x81), 0u) << family << ": an undefined byte stays a control";
}

// Drawn byte for byte as Latin-1, a Windows-1252 document shows its bytes 0x80..0x9F as the code
// points U+0080..U+009F: the font the forms ask for must draw the code page's characters there.
TEST(FormFont, TheFormsFontDrawsTheCodePagesCharactersAtTheControlCodePoints) {
    // The family and 11-pixel size the About window is checked to use.
    QFont requested(QStringLiteral("MS Sans Serif"));
    requested.setPixelSize(11);
    const QRawFont font = QRawFont::fromFont(requested);
    ASSERT_TRUE(font.isValid());
    // When the requested family itself is found, the form font's copy is not what draws, so there
    // is nothing to check.
    if (font.familyName() == QLatin1String("MS Sans Serif")) {
        GTEST_SKIP() << "MS Sans Serif itself is installed: nothing stands in for it";
    }
    ExpectTheCodePageAtTheControlCodePoints(font);
}

TEST(FormFont, TheCopyMapsTheCodePagesCharactersAndKeepsEveryOtherGlyph) {
    // The source must not map 0x80 itself, as the assert below requires, so that any mapping found
    // in the copy was added by FontWithAnsiControlGlyphs.
    QFont source(QStringLiteral("Liberation Sans Narrow"));
    source.setPixelSize(11);
    const QRawFont original = QRawFont::fromFont(source);
    ASSERT_TRUE(original.isValid());
    ASSERT_EQ(GlyphOf(original, 0x80), 0u) << "the source maps the controls already";
    const QByteArray patched = FontWithAnsiControlGlyphs(original, QStringLiteral("Patched Sans"));
    // An empty result means no copy was made.
    if (patched.isEmpty()) GTEST_SKIP() << "the source font has no outline tables to copy";
    const QRawFont font(patched, 11);
    ASSERT_TRUE(font.isValid());
    EXPECT_EQ(font.familyName(), "Patched Sans");
    ExpectTheCodePageAtTheControlCodePoints(font);
    // Plain letters, é and the euro sign must keep their original glyph indexes: the copy only
    // adds mappings at the control code points.
    for (const char32_t kept : {U'A', U'z', U'\u00e9', U'\u20ac'}) {
        EXPECT_EQ(GlyphOf(font, kept), GlyphOf(original, kept)) << std::uint32_t(kept);
    }
}

// A closed editor must not look like an open empty one, whatever the style's menus look like.
TEST(MenuColour, ClosedEditorIsTheMenuColourUnlessThatIsTheTextBackground) {
    // When Base equals the menu colour, a closed editor takes the disabled Window colour instead.
    const QColor menu = StyleMenuColour();
    const QColor disabled_window(0x80, 0x80, 0x80);
    QPalette palette;
    palette.setColor(QPalette::Disabled, QPalette::Window, disabled_window);
    palette.setColor(QPalette::Base, menu);
    EXPECT_EQ(ClosedEditorColour(palette), disabled_window);
    // Any Base other than the menu colour: white when the menu is black, black otherwise.
    palette.setColor(QPalette::Base, menu == QColor(Qt::black) ? Qt::white : Qt::black);
    EXPECT_EQ(ClosedEditorColour(palette), menu);
}

}  // namespace
}  // namespace tolvane
