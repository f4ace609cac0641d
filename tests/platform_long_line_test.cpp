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
        editor_->LoadFile(name);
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

}  // namespace
}  // namespace tolvane
