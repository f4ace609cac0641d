// Files dropped on the window: one is opened as Open opens a picked name, several are refused.
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "tests/window_fixture.h"
#include "text_rules/display_text.h"

namespace tolvane::testing {
namespace {

using dialogs::Answer;

class Drop : public WindowTest {
protected:
    // Drops `names` (bytes, escaped into file URLs as a file manager does) on `target`.
    void DropFiles(QWidget* target, const std::vector<std::string>& names) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& name : names) {
            urls << QUrl("file://" +
                         QString::fromLatin1(QByteArray(name.c_str()).toPercentEncoding("/")));
        }
        data.setUrls(urls);
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted()) << "the drag is taken";
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
        QApplication::processEvents();
    }
    QWidget* EditorArea() const { return window->editor()->viewport(); }
};

TEST_F(Drop, OneFileIsOpenedLikeAPickedName) {
    WriteBytes(folder / "pc.txt", "pc\r\n");
    // A name that is no UTF-8 keeps its bytes from the URL to the file.
    const std::string odd = folder / "odd \xff.txt";
    WriteBytes(odd, "odd\n");
    Start();
    DropFiles(EditorArea(), {folder / "pc.txt"});
    EXPECT_EQ(State(), LoadedState(FileFormat::PC, folder / "pc.txt"));
    EXPECT_EQ(Text(), "pc\r\n") << "the name was not typed into the text";
    EXPECT_TRUE(answers.boxes.empty()) << "no document was open: nothing to ask";

    Type("edit ");
    answers.answers = {Answer::No};
    DropFiles(window.get(), {odd});
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Confirm: Are you sure?"});
    EXPECT_EQ(Text(), "edit pc\r\n") << "No keeps the document";
    // Dismissing the box keeps it too: no dialog follows where the drop could still be called off.
    answers.answers = {Answer::Cancel};
    DropFiles(EditorArea(), {odd});
    EXPECT_EQ(Text(), "edit pc\r\n");
    answers.answers = {Answer::Yes};
    DropFiles(EditorArea(), {odd});
    EXPECT_EQ(State(), LoadedState(FileFormat::Unix, DisplayText(odd).toStdString()));
    EXPECT_EQ(window->documentFileName(), odd);
    EXPECT_EQ(Text(), "odd\r\n");
    EXPECT_EQ(answers.file_dialogs.size(), 0u) << "a drop asks for no name";
}

TEST_F(Drop, AFileThatCannotBeReadFailsAsOpenDoes) {
    WriteBytes(folder / "doc.txt", "doc\n");
    Start({folder / "doc.txt"});
    answers.answers = {Answer::Yes};
    DropFiles(EditorArea(), {folder / "missing.txt"});
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Confirm: Are you sure?",
                                                 ErrorCaption() + ": File not found."}));
    EXPECT_EQ(State(), ClosedState());
    EXPECT_EQ(window->documentFileName(), folder / "missing.txt");
}

TEST_F(Drop, SeveralFilesOpenNone) {
    WriteBytes(folder / "a.txt", "a\n");
    WriteBytes(folder / "b.txt", "b\n");
    WriteBytes(folder / "doc.txt", "doc\n");
    Start({folder / "doc.txt"});
    DropFiles(EditorArea(), {folder / "a.txt", folder / "b.txt"});
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Information: Drop one file at a time."});
    EXPECT_EQ(State(), LoadedState(FileFormat::Unix, folder / "doc.txt"));
    EXPECT_EQ(Text(), "doc\r\n");
}

}  // namespace
}  // namespace tolvane::testing
