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

    // A megabyte: shown whole, as every line up to kPiecedLine.
    static constexpr std::size_t kLongBytes = 1000000;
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
