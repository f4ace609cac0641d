// Windows-1252 in the platform layer: the case-folding search, what the editing control draws for
// such a document, and the form font that lets it draw the code page's characters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <string>

#include "platform/editor_control.h"
#include "platform/form_font.h"
#include "platform/text_search.h"

namespace tolvane {
namespace {

TEST(AnsiSearch, FoldsTheCodePagesLettersAndNothingElse) {
    struct Case {
        std::string haystack, needle;
        long from, found;
    } cases[] = {
        {"caf\xe9", "CAF\xc9", 0, 0},
        {"xCAF\xc9", "caf\xe9", 0, 1},
        {"\x9a\x9c\x9e\xff", "\x8a\x8c\x8e\x9f", 0, 0},  // Šš Œœ Žž Ÿÿ
        {"\xd7\xf7", "\xf7", 0, 1},                      // × and ÷ are no pair
        {"\xb5", "\xcc", 0, -1},                         // µ folds to a Greek mu: only itself
        {"\xdf", "SS", 0, -1},                           // ß is one letter, not two
        {"\x80 5", "\x80 5", 0, 0},
        {"e\xe9", "\xc9", 0, 1},
        {"abcABC", "abc", 1, 3},
        {"abcABC", "abc", 4, -1},
        {"abc", "abcd", 0, -1},
        {"abc", "", 0, -1},
        {"abc", "c", 3, -1},
        {"abc", "C", 2, 2},
        {"aaaab", "AAB", 0, 2},
        {std::string("a\0b", 3), std::string("\0B", 2), 0, 1},
    };
    for (const auto& c : cases) {
        long length = -1;
        EXPECT_EQ(FindCaseInsensitiveWindows1252(c.haystack, c.needle, c.from, &length), c.found)
            << c.haystack << " / " << c.needle;
        EXPECT_EQ(length, c.found < 0 ? 0 : long(c.needle.size()));
    }
}

TEST(FormFont, MapsTheCodePagesCharactersToTheControlCodePoints) {
    QFont source(FormFontStandIn().isEmpty() ? QStringLiteral("MS Sans Serif") : FormFontStandIn());
    source.setPixelSize(11);
    const QRawFont original = QRawFont::fromFont(source);
    ASSERT_TRUE(original.isValid());
    const QByteArray patched = FontWithAnsiControlGlyphs(original, QStringLiteral("Patched Sans"));
    if (patched.isEmpty()) GTEST_SKIP() << "the form font has no outline tables to copy";
    const QRawFont font(patched, 11);
    ASSERT_TRUE(font.isValid());
    EXPECT_EQ(font.familyName(), "Patched Sans");
    const auto glyph = [&font](char32_t c) {
        const auto glyphs = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
        return glyphs.isEmpty() ? 0u : glyphs.front();
    };
    EXPECT_NE(glyph(0x20AC), 0u);
    EXPECT_EQ(glyph(0x80), glyph(0x20AC));
    EXPECT_EQ(glyph(0x93), glyph(0x201C));
    EXPECT_EQ(glyph(0x9F), glyph(0x178));
    EXPECT_EQ(glyph(0x81), 0u) << "an undefined byte stays a control";
    for (const char32_t kept : {U'A', U'z', U'\u00e9', U'\u20ac'}) {
        const auto before = original.glyphIndexesForString(QString::fromUcs4(&kept, 1));
        EXPECT_EQ(glyph(kept), before.front()) << std::uint32_t(kept);
    }
}

// A Windows-1252 document is drawn exactly as the same characters in UTF-8 would be.
TEST(AnsiDisplay, DrawsTheCodePagesCharactersNotBoxes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto shot = [&dir](const std::string& bytes) {
        const std::string name = dir.path().toStdString() + "/shown.txt";
        std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
        EditorControl editor;
        editor.resize(400, 60);
        editor.LoadFile(name);
        editor.show();
        QApplication::processEvents();
        editor.SetSelectionStart(0);
        editor.SendScintilla(QsciScintillaBase::SCI_SETCARETWIDTH, 0L);
        return std::make_pair(editor.encoding(), editor.viewport()->grab().toImage());
    };
    const auto [ansi_encoding, ansi] = shot("caf\xe9 \x93quoted\x94 \x80 5 \x8a\x9f \x81\x9d");
    const auto [utf8_encoding, utf8] = shot(
        "caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac 5 \xc5\xa0\xc5\xb8 "
        "\xc2\x81\xc2\x9d");
    ASSERT_EQ(ansi_encoding, EditorControl::Encoding::Windows1252);
    ASSERT_EQ(utf8_encoding, EditorControl::Encoding::Utf8);
    int ink = 0;
    for (int y = 0; y < ansi.height(); ++y) {
        for (int x = 0; x < ansi.width(); ++x) ink += qGray(ansi.pixel(x, y)) < 128;
    }
    EXPECT_GT(ink, 100) << "the text is drawn";
    EXPECT_TRUE(ansi == utf8);
    if (ansi != utf8) {
        ansi.save(dir.path() + "/ansi.png");
        utf8.save(dir.path() + "/utf8.png");
        dir.setAutoRemove(false);
        ADD_FAILURE() << "see " << dir.path().toStdString();
    }
}

// Back in UTF-8, a stray byte is Scintilla's hex blob again, not the name it had in the code page.
TEST(AnsiDisplay, ClearingTheTextGoesBackToUtf8AndItsRepresentations) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = dir.path().toStdString() + "/ansi.txt";
    std::ofstream(name, std::ios::binary) << "\x81";
    EditorControl editor;
    const auto representation = [&editor](const char* bytes) {
        char text[16] = {};
        editor.SendScintilla(QsciScintillaBase::SCI_GETREPRESENTATION, bytes, text);
        return std::string(text);
    };
    editor.LoadFile(name);
    ASSERT_EQ(editor.encoding(), EditorControl::Encoding::Windows1252);
    EXPECT_EQ(representation("\x81"), "HOP");
    EXPECT_EQ(representation("\x9d"), "OSC");
    editor.ClearText();
    EXPECT_EQ(editor.encoding(), EditorControl::Encoding::Utf8);
    EXPECT_EQ(representation("\x81"), "x81");
}

}  // namespace
}  // namespace tolvane
