// Windows-1252 in the editing control: what it draws for such a document, and how it goes back
// to UTF-8.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <string>

#include "platform/editor_control.h"
#include "platform/editor_load.h"

namespace tolvane {
namespace {

// A Windows-1252 document is drawn exactly as the same characters in UTF-8 would be.
TEST(AnsiDisplay, DrawsTheCodePagesCharactersNotBoxes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto shot = [&dir](const std::string& bytes) {
        const std::string name = dir.path().toStdString() + "/shown.txt";
        std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
        EditorControl editor;
        editor.resize(400, 60);
        LoadIntoEditor(editor, name);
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
    ASSERT_EQ(ansi_encoding, EditorEncoding::Windows1252);
    ASSERT_EQ(utf8_encoding, EditorEncoding::Utf8);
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
    LoadIntoEditor(editor, name);
    ASSERT_EQ(editor.encoding(), EditorEncoding::Windows1252);
    EXPECT_EQ(representation("\x81"), "HOP");
    EXPECT_EQ(representation("\x9d"), "OSC");
    editor.ClearText();
    EXPECT_EQ(editor.encoding(), EditorEncoding::Utf8);
    EXPECT_EQ(representation("\x81"), "x81");
}

}  // namespace
}  // namespace tolvane
