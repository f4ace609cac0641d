// A file with a line of some megabytes: what the control redraws on its own, while nobody touches
// it, must not grow with the line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <fstream>
#include <string>

#include "platform/editor_control.h"
#include "platform/editor_load.h"

namespace tolvane {
namespace {

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

class LongLine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const std::string name = dir_.path().toStdString() + "/long.txt";
        std::string words;
        while (words.size() < kLongBytes) words += "the quick brown fox jumps over the lazy dog ";
        std::ofstream(name, std::ios::binary) << words << "\nshort\n";
        auto* layout = new QVBoxLayout(&window_);
        editor_ = new EditorControl;
        layout->addWidget(editor_);
        LoadIntoEditor(*editor_, name);
        window_.show();
        window_.activateWindow();
        editor_->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        editor_->viewport()->installEventFilter(&counter_);
        Settle();
    }

    // Until a quarter of a second passes without a paint.
    void Settle() {
        for (int before = -1; before != counter_.paints;) {
            before = counter_.paints;
            QTest::qWait(250);
        }
    }

    static constexpr std::size_t kLongBytes = 1u << 20;
    QTemporaryDir dir_;
    QWidget window_;
    EditorControl* editor_ = nullptr;
    PaintCounter counter_;
};

TEST_F(LongLine, RepaintingTheLineDoesNotAskForStylingAgain) {
    // Each ask for styling has Scintilla compare the line's kept layout with the whole text.
    int asks = 0;
    QObject::connect(editor_, &QsciScintillaBase::SCN_STYLENEEDED, [&asks](int) { ++asks; });
    for (int paint = 0; paint < 3; ++paint) editor_->viewport()->repaint();
    EXPECT_EQ(asks, 0);
    EXPECT_EQ(editor_->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED),
              editor_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    // An edit leaves the text after it unstyled; once repainted, it is taken as styled again.
    QTest::keyClick(editor_, Qt::Key_X);
    editor_->viewport()->repaint();
    asks = 0;
    editor_->viewport()->repaint();
    EXPECT_EQ(asks, 0);
}

TEST_F(LongLine, CaretBlinksOnAShortLineAndNotOnTheLongOne) {
    const long period = editor_->SendScintilla(QsciScintillaBase::SCI_GETCARETPERIOD);
    const long short_line = editor_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 1UL);
    editor_->SetSelectionStart(short_line);
    Settle();
    EXPECT_GT(editor_->SendScintilla(QsciScintillaBase::SCI_GETCARETPERIOD), 0L);
    // A blink repaints the caret's line.
    counter_.paints = 0;
    QElapsedTimer waited;
    waited.start();
    while (counter_.paints == 0 && waited.elapsed() < 10000) QTest::qWait(50);
    EXPECT_GT(counter_.paints, 0) << "the caret did not blink on a short line";

    QTest::keyClick(editor_, Qt::Key_Up);
    ASSERT_EQ(editor_->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                     editor_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)),
              0L);
    Settle();
    EXPECT_EQ(editor_->SendScintilla(QsciScintillaBase::SCI_GETCARETPERIOD), 0L);
    counter_.paints = 0;
    QTest::qWait(static_cast<int>(4 * std::max(period, 100L)));
    EXPECT_EQ(counter_.paints, 0) << "the caret blinked on a line of " << kLongBytes << " bytes";
}

TEST_F(LongLine, ACaretMoveOntoTheLongLineDrawsItOnce) {
    // The caret stops blinking there: a new period set while the control paints the move would
    // have the line drawn a second time, and each drawing walks the line from its start.
    const long short_line = editor_->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 1UL);
    editor_->SetSelectionStart(short_line);
    Settle();
    ASSERT_GT(editor_->SendScintilla(QsciScintillaBase::SCI_GETCARETPERIOD), 0L);
    counter_.paints = 0;
    QTest::keyClick(editor_, Qt::Key_Up);
    Settle();
    EXPECT_EQ(editor_->SendScintilla(QsciScintillaBase::SCI_GETCARETPERIOD), 0L);
    EXPECT_EQ(counter_.paints, 1);
}

TEST_F(LongLine, WhatLaysOutOrWalksTheLineAgainStaysAway) {
    // One drawing pass, not one for the backgrounds and another for the text.
    EXPECT_EQ(editor_->SendScintilla(QsciScintillaBase::SCI_GETPHASESDRAW),
              long{QsciScintillaBase::SC_PHASES_ONE});
    // Every line keeps its layout, the caret's line no different: moving the caret off the long
    // line and back does not lay it out again.
    EXPECT_EQ(editor_->SendScintilla(QsciScintillaBase::SCI_GETLAYOUTCACHE),
              long{QsciScintillaBase::SC_CACHE_DOCUMENT});
    // Any style change drops every layout; the window sets the colour again after each load.
    const QColor paper = editor_->paper();
    editor_->SetBackgroundColour(paper);
    editor_->SetBackgroundColour(paper);
    counter_.paints = 0;
    Settle();
    EXPECT_EQ(counter_.paints, 0) << "setting the same colour again redrew the text";
    // A caret move is not answered with the caret's column, counted from the line's start.
    int columns = 0;
    QObject::connect(editor_, &QsciScintilla::cursorPositionChanged,
                     [&columns](int, int) { ++columns; });
    QTest::keyClick(editor_, Qt::Key_End);
    Settle();
    ASSERT_GT(editor_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 0L);
    QTest::keyClick(editor_, Qt::Key_Home);
    Settle();
    EXPECT_EQ(columns, 0);
}

// The styles of text[from, to) as the control holds them. Scintilla's own header is not
// installed; this is its Sci_TextRange.
std::string StylesOf(EditorControl& editor, long from, long to) {
    struct {
        long min, max;
        char* cells;
    } range{from, to, nullptr};
    std::string cells(2 * static_cast<std::size_t>(to - from) + 2, '\0');
    range.cells = cells.data();
    editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEDTEXT, 0UL, &range);
    std::string styles;
    for (std::size_t cell = 1; cell < cells.size() - 2; cell += 2) styles += cells[cell];
    return styles;
}

TEST(LongLineRuns, BoundEachDrawingWalkAndChangeNoByte) {
    // Each drawing walks from the last change of style before the part in view to the next
    // after it. The line mixes NUL, invalid UTF-8, two- and three-byte characters and spaces.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = dir.path().toStdString() + "/mixed.txt";
    std::string line;
    while (line.size() <= EditorControl::kRunLine) {
        line += std::string("caf\xC3\xA9 \xE2\x82\xAC") + '\0' + "\xFF" +
                std::string(line.size() % 7000, 'x') + " ";
    }
    std::ofstream(name, std::ios::binary) << "short\n" << line << "\nend";
    EditorControl editor;
    LoadIntoEditor(editor, name);
    ASSERT_EQ(editor.Text(), "short\r\n" + line + "\r\nend");
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
                  QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE,
              0L);

    const long start = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, 1UL);
    const std::string styles = StylesOf(editor, start, start + static_cast<long>(line.size()));
    std::size_t run_start = 0, longest = 0, changes = 0;
    for (std::size_t at = 1; at < styles.size(); ++at) {
        if (styles[at] == styles[at - 1]) continue;
        ++changes;
        const std::size_t run = at - run_start;
        longest = std::max(longest, run);
        run_start = at;
        EXPECT_TRUE(styles[at] == 0 || styles[at] == EditorControl::kRunStyle);
        // Each run is drawn from its own start, a float good to a few pixels far along the line:
        // runs of a word each showed the error in the spaces between words.
        EXPECT_GE(run, static_cast<std::size_t>(EditorControl::kStyleRun));
        EXPECT_NE(static_cast<unsigned char>(line[at]) & 0xC0, 0x80)
            << "a run ends inside a character at " << at;
    }
    EXPECT_GT(changes, line.size() / (2 * EditorControl::kStyleRun));
    // A run ends at most a few bytes past kStyleRun, after a space or a character.
    EXPECT_LE(longest, static_cast<std::size_t>(EditorControl::kStyleRun) + 64 + 3);

    // Scintilla lays a line out again at every paint while its break's style differs from the
    // character's before it; typed text comes in style 0, and a break can land after any run.
    const auto break_matches = [&editor](long line) {
        const long end = editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                              static_cast<unsigned long>(line));
        const long before = editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                                 static_cast<unsigned long>(end - 1));
        return editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                    static_cast<unsigned long>(end)) == before &&
               editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                    static_cast<unsigned long>(end + 1)) == before;
    };
    EXPECT_TRUE(break_matches(1));
    // A break typed inside a run of kRunStyle, then a letter typed at the end of the line.
    const auto split =
        static_cast<long>(styles.find(static_cast<char>(EditorControl::kRunStyle))) + 10;
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(start + split));
    editor.SendScintilla(QsciScintillaBase::SCI_NEWLINE);
    const long line_end = editor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, 2UL);
    editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(line_end));
    editor.SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1UL, "x");
    // What a paint asks for: the text after the edits styled.
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    EXPECT_TRUE(break_matches(1));
    EXPECT_TRUE(break_matches(2));
    for (int edit = 0; edit < 2; ++edit) editor.SendScintilla(QsciScintillaBase::SCI_UNDO);
    ASSERT_EQ(editor.Text(), "short\r\n" + line + "\r\nend");

    // Both styles look the same whatever the window does to the text's colours.
    for (const QColor& paper : {QColor(Qt::gray), QColor(Qt::white)}) {
        editor.SetBackgroundColour(paper);
        editor.setEnabled(paper == Qt::white);
        for (const int get :
             {QsciScintillaBase::SCI_STYLEGETFORE, QsciScintillaBase::SCI_STYLEGETBACK}) {
            EXPECT_EQ(
                editor.SendScintilla(get, static_cast<unsigned long>(EditorControl::kRunStyle)),
                editor.SendScintilla(get, 0UL));
        }
    }
    editor.ResetDefaultCharFormat();
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE,
                                   static_cast<unsigned long>(EditorControl::kRunStyle)),
              editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, 0UL));

    // The next file, of any size, goes to a document without a style a byte.
    std::ofstream(name, std::ios::binary) << "short\n";
    LoadIntoEditor(editor, name);
    EXPECT_NE(editor.SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
                  QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE,
              0L);
    EXPECT_EQ(editor.Text(), "short\r\n");
}

// Per line, layouts take several times the text they lay out: with much text beside the long
// line only the visible lines keep theirs.
TEST(LongLineLayouts, AreKeptWholeOnlyWhileLittleTextLiesBeside) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = dir.path().toStdString() + "/long.txt";
    const std::string long_line(EditorControl::kLongestBlinkingLine + 1, 'x');
    std::ofstream(name, std::ios::binary) << long_line << "\nshort\n";
    EditorControl editor;
    LoadIntoEditor(editor, name);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETLAYOUTCACHE),
              long{QsciScintillaBase::SC_CACHE_DOCUMENT});

    // Typed or pasted lines count as they come.
    const std::string lines(2 * (EditorControl::kMostLinesKeptWhole + 1), '\n');
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, lines.size(), lines.c_str());
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETLAYOUTCACHE),
              long{QsciScintillaBase::SC_CACHE_PAGE});
    editor.SendScintilla(QsciScintillaBase::SCI_UNDO);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETLAYOUTCACHE),
              long{QsciScintillaBase::SC_CACHE_DOCUMENT});

    // A file whose long line sits among much other text, and one with no long line at all.
    std::string beside;
    while (beside.size() <= EditorControl::kMostTextBesideKeptWhole) {
        beside += std::string(999, 'y') + "\n";
    }
    std::ofstream(name, std::ios::binary) << long_line << "\n" << beside;
    LoadIntoEditor(editor, name);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETLAYOUTCACHE),
              long{QsciScintillaBase::SC_CACHE_PAGE});
    std::ofstream(name, std::ios::binary) << "short\nlines\n";
    LoadIntoEditor(editor, name);
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_GETLAYOUTCACHE),
              long{QsciScintillaBase::SC_CACHE_PAGE});
}

}  // namespace
}  // namespace tolvane
