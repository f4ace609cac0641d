#pragma once

#include <QMessageBox>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QPoint;
class QWidget;

namespace tolvane::dialogs {

// Every modal question the program asks goes through here, so that tests can answer them.

enum class Answer { Yes, No, Cancel };

// "Confirm" / "Are you sure?" with Yes (default, Enter, Y) and No (Esc, N); the box's own close
// box answers Cancel.
Answer Confirm(QWidget* parent);

// "The file "<name>" has been changed by another program since it was opened or saved. Replace it
// with the text in the editor?" with Yes and No (default, Enter, Esc); the box's own close box
// answers Cancel, which replaces nothing either.
Answer ConfirmReplaceChanged(QWidget* parent, const std::string& name);

// "Confirm" / `text`, a question about a save that could not go on as usual, with Yes and No
// (default, Enter, Esc); the box's own close box answers Cancel, which saves nothing either.
Answer ConfirmSave(QWidget* parent, const QString& text);

// "Confirm" / `text`, whether to load the document's file again as another program left it, with
// Yes and No; Yes is the default only when `yes_by_default` (nothing of the editor's would be
// lost). The box's own close box answers Cancel.
Answer ConfirmReload(QWidget* parent, const QString& text, bool yes_by_default);

// Where a box shows: in the middle of the screen, or centred over its parent's window (a notice
// about what the window just showed).
enum class Place { Screen, OverWindow };

// A modal box with the information icon and one OK button (Enter and Esc).
void Information(QWidget* parent, const QString& caption, const QString& text,
                 Place place = Place::Screen);

// Puts `window`'s frame centred over `over`'s, on the screen.
void CentreOver(QWidget* window, const QWidget* over);
// Puts `window`'s frame, not its client area, at `at`, before and after it was first shown.
void MoveFrame(QWidget* window, const QPoint& at);

// The general error box: stop icon, one OK button, the program's title as caption, the message
// with the full-stop rule applied.
void ErrorBox(QWidget* parent, const QString& message);

// As the error box, with the warning icon: something went wrong after the work was done.
void Warning(QWidget* parent, const QString& message);

struct FileDialogOptions {
    QString caption;
    std::string initial_name;  // proposed file name as bytes (may be "*.*")
    bool confirm_overwrite = false;
};
// The chosen file's name as bytes, made absolute by prefixing the current folder, or nothing when
// the user cancelled. The proposal taken unchanged comes back as the bytes it was, though no
// QString could hold them.
std::optional<std::string> OpenFileName(QWidget* parent, const FileDialogOptions& options);
std::optional<std::string> SaveFileName(QWidget* parent, const FileDialogOptions& options);

// A test's answer to a file dialog: a name as a user types it, as bytes, or a cancel (nullopt).
struct PickedName {
    PickedName(std::nullopt_t) {}
    PickedName(std::string name) : bytes(std::move(name)) {}
    PickedName(const char* name) : bytes(name) {}
    PickedName(const QString& typed);
    std::optional<std::string> bytes;
};

// For the progress of a load or save (FileProgress): nothing while no TestAnswers lives, and the
// real dialog shows. Otherwise whether the test answers Cancel (which only a load offers); the
// file is recorded in `progress` unless `recorded` says it already is.
std::optional<bool> TestProgressAnswer(const QString& file_name, bool recorded);

// While one of these lives, no real dialog is shown: questions take queued answers (Cancel and no
// file name when the queue is empty) and every box is recorded as it would show. A queued file
// name is taken as the user's pick: it comes back absolute and its folder becomes the current
// one, as with the real dialogs.
class TestAnswers {
public:
    struct Box {
        QMessageBox::Icon icon;
        QString caption;
        QString text;
    };
    TestAnswers();
    ~TestAnswers();
    TestAnswers(const TestAnswers&) = delete;
    TestAnswers& operator=(const TestAnswers&) = delete;

    std::deque<Answer> answers;
    std::deque<PickedName> file_names;
    std::vector<Box> boxes;                       // confirmations, information and errors
    std::vector<FileDialogOptions> file_dialogs;  // every file dialog asked for
    int unanswered = 0;                           // questions asked with an empty queue
    std::vector<QString> progress;                // the file of each load or save that reported
    bool cancel_loads = false;                    // Cancel as soon as a load reports progress
    std::function<void()> on_progress;            // at each report of a load or save
    // Runs while each question is up, before it takes its answer: what the user's dawdling lets
    // happen meanwhile.
    std::function<void()> while_asking;

private:
    TestAnswers* previous_;  // the one this hides, back when this goes
};

}  // namespace tolvane::dialogs
