/*
 * Tests the About window TAbout: its memo's note text line by line, a memo that can be copied from
 * but not changed, the designed geometry and controls, the tab order, the modal showing, the
 * Online button and growing the window. Each test gets a fresh fixture whose TAbout has its URL
 * opener replaced by one that records into `opened`, so Online's request can be checked without a
 * browser. ExecWhile posts the test body to run inside exec()'s event loop and ends the dialog
 * with a failure if the body leaves it open after five seconds. Its own main creates the
 * QApplication and installs the form font before the tests run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <functional>
#include <ostream>
#include <vector>

#include "drawn/form_font.h"
#include "help/about_settings.h"
#include "help/about_window.h"

// Lets gtest print QString values in failure messages, as quoted UTF-8.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tolvane {
namespace {

// The about settings are UTF-8 text, converted once for the comparisons below.
const QString kAuthor = QString::fromUtf8(about_settings::kAuthor);
const QString kWebUrl = QString::fromUtf8(about_settings::kWebUrl);
const QString kEmail = QString::fromUtf8(about_settings::kEmail);

class AboutTest : public ::testing::Test {
protected:
    AboutTest() {
        // Never start a real browser from a test.
        about.SetUrlOpener([this](const QUrl& url) { opened.push_back(url); });
    }

    // Runs `while_shown` once exec() has shown the window; a watchdog ends a showing that the
    // test failed to end, so that a broken OK fails instead of hanging.
    int ExecWhile(const std::function<void()>& while_shown) {
        // A zero timer fires only once exec() runs its event loop, so the body sees the window
        // shown and modal; with `about` as context it is dropped if `about` is gone.
        QTimer::singleShot(0, &about, while_shown);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // done(-1) makes exec() return -1, which no test takes for QDialog::Accepted.
        QObject::connect(&watchdog, &QTimer::timeout, &about, [this] {
            ADD_FAILURE() << "the About window was still open";
            about.done(-1);
        });
        watchdog.start(5000);
        return about.exec();
    }

    TAbout about;
    std::vector<QUrl> opened;
};

TEST_F(AboutTest, MemoHoldsTheNotesLineByLine) {
    // The exact text, double spaces included, 27 lines; TOLVANE_VERSION and TOLVANE_RELEASED are
    // joined to the literals around them, so both must be string literals.
    const std::vector<QString> lines = {
        "Tolvane: for windows and OS/2.",
        "An editor for 'safe editing' of Unix text files",
        "on windows filesystems.",
        "",
        "Version " TOLVANE_VERSION ": Released " TOLVANE_RELEASED ".",
        kAuthor,
        kWebUrl,
        "",
        "Notes: ",
        "",
        "1. A filesave will automatically create a  backup of the ",
        "    original 'filename' called 'filename'.bak.  The file format",
        "    of the original file will be preserved in the '.bak' file.",
        "",
        "2. A LF character will always be inserted at the end of ",
        "    a saved file (whether new or modified) following unix ",
        "    conventions.  The original backed-up file will not be ",
        "    modified.",
        "",
        "3. To delete files, right click in the open dialog window.",
        "",
        "4. To convert between file formats, use the check buttons.",
        "",
        "5. The program accepts single parameter filenames on startup",
        "",
        "Report bugs to " + kEmail,
        "Unix is a trademark of the appropriate parties",
    };
    const QTextDocument* text = about.Memo1->document();
    // The count is checked first so the loop never indexes past `lines`.
    ASSERT_EQ(text->blockCount(), static_cast<int>(lines.size()));
    for (int line = 0; line < text->blockCount(); ++line) {
        EXPECT_EQ(text->findBlockByNumber(line).text(), lines[line]) << "line " << line + 1;
    }
    // An empty author or address would let its line match trivially.
    EXPECT_FALSE(kAuthor.isEmpty());
    EXPECT_FALSE(kEmail.isEmpty());
}

TEST_F(AboutTest, MemoTextCanBeSelectedAndCopiedButNotChanged) {
    about.show();
    QPlainTextEdit* memo = about.Memo1;
    const QString text = memo->toPlainText();
    QClipboard* clipboard = QGuiApplication::clipboard();

    // The clipboard holds known text so a paste that got through would show; typing, Return, Tab,
    // Backspace, Delete, paste and cut of the whole text must all leave it unchanged and
    // unmodified.
    clipboard->setText("pasted");
    QTest::keyClicks(memo, "typed");
    for (const int key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backspace, Qt::Key_Delete}) {
        QTest::keyClick(memo, static_cast<Qt::Key>(key));
    }
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Delete);
    EXPECT_EQ(memo->toPlainText(), text);
    EXPECT_FALSE(memo->document()->isModified());

    // Select all and copy must give the whole text.
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), text);

    // Ctrl+Home then Shift+End selects just the first line.
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "Tolvane: for windows and OS/2.");
}

TEST_F(AboutTest, FormAndControlsHaveTheirDesignedSettings) {
    about.show();
    EXPECT_EQ(about.objectName(), "About");
    EXPECT_EQ(about.windowTitle(), "About Nembra");
    EXPECT_EQ(about.font().family(), "MS Sans Serif");
    EXPECT_EQ(about.font().pixelSize(), 11);
    EXPECT_FALSE(about.windowIcon().isNull());
    // The smallest size equals the designed one and the largest exceeds it, so the window can grow
    // but not shrink.
    EXPECT_EQ(about.size(), QSize(297, 373));
    // A sizeable border whose smallest size is the designed one.
    EXPECT_EQ(about.minimumSize(), QSize(297, 373));
    EXPECT_GT(about.maximumWidth(), 297);
    EXPECT_GT(about.maximumHeight(), 373);

    struct Control {
        const char* name;
        const char* kind;
        QRect geometry;
    };
    // Geometries are relative to the form: the bevel runs from 336 to the foot at 373, and the
    // buttons sit at 340, 29 high, inside it.
    const Control controls[] = {
        {"Memo1", "QPlainTextEdit", {0, 0, 297, 333}},
        {"Bevel1", "QFrame", {0, 336, 297, 37}},
        {"Helppic", "QLabel", {136, 340, 29, 29}},
        {"BitBtn1", "QPushButton", {208, 340, 85, 29}},
        {"BitBtn2", "QPushButton", {4, 340, 85, 29}},
    };
    for (const Control& control : controls) {
        const auto* widget = about.findChild<QWidget*>(control.name);
        ASSERT_NE(widget, nullptr) << control.name;
        EXPECT_STREQ(widget->metaObject()->className(), control.kind) << control.name;
        EXPECT_EQ(widget->geometry(), control.geometry) << control.name;
    }

    EXPECT_NE(about.Bevel1->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(about.Helppic->hasScaledContents());
    EXPECT_FALSE(about.Helppic->pixmap().isNull());
    EXPECT_EQ(about.BitBtn1->text(), "OK");
    EXPECT_TRUE(about.BitBtn1->isDefault());
    EXPECT_FALSE(about.BitBtn1->icon().isNull());
    EXPECT_EQ(about.BitBtn1->iconSize(), QSize(18, 18));
    EXPECT_EQ(about.BitBtn2->text(), "Online");
    EXPECT_FALSE(about.BitBtn2->isDefault());
    EXPECT_FALSE(about.BitBtn2->icon().isNull());
    EXPECT_EQ(about.BitBtn2->iconSize(), QSize(16, 16));
}

TEST_F(AboutTest, TabMovesFromTheMemoToOkToOnline) {
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    ASSERT_EQ(QApplication::focusWidget(), about.Memo1);
    // Tab must leave the read-only memo, go to OK, then Online, then wrap back to the memo.
    const QWidget* order[] = {about.BitBtn1, about.BitBtn2, about.Memo1};
    for (const QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

// Each showing starts at the designed place with the focus in the memo, whatever the user did
// during the last one.
TEST_F(AboutTest, ShowsModallyAtItsPlaceWithTheFocusInTheMemoUntilOk) {
    // The first showing moves the window and focuses Online before OK; the second must still find
    // the designed place 220,34 and the focus in the memo.
    for (int showing = 1; showing <= 2; ++showing) {
        const int result = ExecWhile([this] {
            EXPECT_TRUE(about.isVisible());
            EXPECT_EQ(about.windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(QApplication::activeModalWidget(), &about);
            EXPECT_EQ(about.pos(), QPoint(220, 34));
            EXPECT_EQ(about.focusWidget(), about.Memo1);
            about.move(400, 300);
            about.BitBtn2->setFocus();
            about.BitBtn1->click();
        });
        EXPECT_EQ(result, QDialog::Accepted) << "showing " << showing;
        EXPECT_FALSE(about.isVisible()) << "showing " << showing;
    }
    // OK alone never asks for a URL.
    EXPECT_TRUE(opened.empty());
}

TEST_F(AboutTest, OnlineOpensTheWebPageAndLeavesTheWindowOpen) {
    const int result = ExecWhile([this] {
        about.BitBtn2->click();
        // Lets any handling the click queued run before the window is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(about.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &about);
        EXPECT_EQ(opened, std::vector<QUrl>{QUrl(kWebUrl)});
        about.BitBtn1->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened.front().isValid());
    EXPECT_EQ(opened.front().toString(), kWebUrl);
}

TEST_F(AboutTest, GrowingTheWindowGrowsTheNotesAndKeepsTheButtonsAtItsFoot) {
    about.show();
    about.resize(400, 500);
    QApplication::processEvents();
    // From 297x373 to 400x500: the memo grows by the same 103 by 127 (333 to 460); the bevel stays
    // 37 high at the foot (463); the buttons stay 33 above the foot (467); OK keeps 4 pixels from
    // the right (400 - 89 = 311); the picture stays centred (136 + 51 = 187).
    EXPECT_EQ(about.Memo1->geometry(), QRect(0, 0, 400, 460));
    EXPECT_EQ(about.Bevel1->geometry(), QRect(0, 463, 400, 37));
    EXPECT_EQ(about.BitBtn2->geometry(), QRect(4, 467, 85, 29));
    EXPECT_EQ(about.BitBtn1->geometry(), QRect(311, 467, 85, 29));
    EXPECT_EQ(about.Helppic->geometry(), QRect(187, 467, 29, 29));
    // Shrinking back gives the designed layout again.
    about.resize(297, 373);
    QApplication::processEvents();
    EXPECT_EQ(about.Memo1->geometry(), QRect(0, 0, 297, 333));
    EXPECT_EQ(about.BitBtn1->geometry(), QRect(208, 340, 85, 29));
}

// The notes were written line by line for the form's font: each must fit the memo's width, not
// wrap into fragments such as "of the" alone on a line.
TEST_F(AboutTest, NoNoteLineWrapsInTheFormFont) {
    about.show();
    QApplication::processEvents();
    const QTextDocument* text = about.Memo1->document();
    // The 27 note lines checked above.
    ASSERT_EQ(text->blockCount(), 27);
    // Only used in the failure message: the viewport width less the document margin on both sides.
    const int room = about.Memo1->viewport()->width() - 2 * int(text->documentMargin());
    const QFontMetrics metrics(about.Memo1->font());
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        ASSERT_NE(block.layout(), nullptr);
        EXPECT_EQ(block.layout()->lineCount(), 1)
            << "line " << block.blockNumber() + 1 << " \"" << block.text().toStdString() << "\" is "
            << metrics.horizontalAdvance(block.text()) << " pixels for " << room;
    }
}

}  // namespace
}  // namespace tolvane

// Each gtest flag is parsed before the listing check below can read it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery lists the tests at build time without the offscreen platform, where a
    // QApplication would find no display and abort.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    QApplication application(argc, argv);
    // As the program does before it makes a window, and after the QApplication it needs exists.
    tolvane::InstallFormFont();
    return RUN_ALL_TESTS();
}
