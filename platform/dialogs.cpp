#include "platform/dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "document/error_text.h"

namespace tolvane::dialogs {

namespace {

TestAnswers* live_answers = nullptr;

void Record(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    live_answers->boxes.push_back({icon, caption, text});
}

// Qt centres a dialog over its parent; these boxes and dialogs belong in the middle of the screen.
// Placed after the base class has sized the window and before it is mapped, so nothing jumps.
template <class Dialog>
class ScreenCentred : public Dialog {
public:
    using Dialog::Dialog;

protected:
    void showEvent(QShowEvent* event) override {
        Dialog::showEvent(event);
        const QScreen* screen = this->screen();
        if (screen == nullptr) return;
        const QRect area = screen->availableGeometry();
        this->move(area.center() - QPoint(this->width() / 2, this->height() / 2));
    }
};

// The confirmation box. No is the escape button, so Esc answers No; but QMessageBox also turns its
// title-bar close box into a click of the escape button, and closing the box must answer Cancel.
class ConfirmBox : public ScreenCentred<QMessageBox> {
public:
    explicit ConfirmBox(QWidget* parent)
        : ScreenCentred<QMessageBox>(QMessageBox::Question, QStringLiteral("Confirm"),
                      QStringLiteral("Are you sure?"), QMessageBox::NoButton, parent) {
        yes_ = addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        no_ = addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        setDefaultButton(yes_);
        setEscapeButton(no_);
    }

    Answer Ask() {
        exec();
        if (clickedButton() == yes_) return Answer::Yes;
        return closed_ ? Answer::Cancel : Answer::No;
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        // Esc and N click No before any close happens; a close with no button clicked yet comes
        // from the close box, Alt+F4 or the system menu.
        if (clickedButton() == nullptr) closed_ = true;
        ScreenCentred<QMessageBox>::closeEvent(event);
    }

private:
    QPushButton* yes_ = nullptr;
    QPushButton* no_ = nullptr;
    bool closed_ = false;
};

std::optional<QString> AskFileName(QWidget* parent, const FileDialogOptions& options,
                                   QFileDialog::AcceptMode mode) {
    std::optional<QString> chosen;
    if (live_answers != nullptr) {
        live_answers->file_dialogs.push_back(options);
        if (live_answers->file_names.empty()) {
            ++live_answers->unanswered;
            return std::nullopt;
        }
        chosen = live_answers->file_names.front();
        live_answers->file_names.pop_front();
        if (!chosen) return std::nullopt;
    } else {
        ScreenCentred<QFileDialog> dialog(parent, options.caption, QDir::currentPath());
        // Qt's own dialog behaves the same on every desktop and takes every option below.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(mode);
        // The typed name need not exist; Open reports a missing file itself.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.confirm_overwrite);
        dialog.setNameFilter(QStringLiteral("*.* (*)"));
        dialog.selectFile(options.initial_name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        chosen = dialog.selectedFiles().first();
    }
    // The current folder follows the pick, as the program expects of both dialogs.
    const QFileInfo info(*chosen);
    QDir::setCurrent(info.absolutePath());
    return info.absoluteFilePath();
}

}  // namespace

Answer Confirm(QWidget* parent) {
    if (live_answers != nullptr) {
        Record(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Are you sure?"));
        if (live_answers->answers.empty()) {
            ++live_answers->unanswered;
            return Answer::Cancel;
        }
        const Answer answer = live_answers->answers.front();
        live_answers->answers.pop_front();
        return answer;
    }
    return ConfirmBox(parent).Ask();
}

void Information(QWidget* parent, const QString& caption, const QString& text) {
    if (live_answers != nullptr) {
        Record(QMessageBox::Information, caption, text);
        return;
    }
    // A single button is the escape button as well: Enter and Esc both answer it.
    ScreenCentred<QMessageBox> box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

void ErrorBox(QWidget* parent, const QString& message) {
    const QString caption =
        QString::fromStdString(ProgramTitle(QCoreApplication::applicationFilePath().toStdString()));
    const QString text = QString::fromStdString(WithFullStop(message.toStdString()));
    if (live_answers != nullptr) {
        Record(QMessageBox::Critical, caption, text);
        return;
    }
    ScreenCentred<QMessageBox> box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::optional<QString> OpenFileName(QWidget* parent, const FileDialogOptions& options) {
    return AskFileName(parent, options, QFileDialog::AcceptOpen);
}

std::optional<QString> SaveFileName(QWidget* parent, const FileDialogOptions& options) {
    return AskFileName(parent, options, QFileDialog::AcceptSave);
}

std::optional<bool> TestProgressAnswer(const QString& file_name, bool recorded) {
    if (live_answers == nullptr) return std::nullopt;
    if (!recorded) live_answers->progress.push_back(file_name);
    return live_answers->cancel_loads;
}

TestAnswers::TestAnswers() : previous_(live_answers) {
    live_answers = this;
}

TestAnswers::~TestAnswers() {
    if (live_answers == this) live_answers = previous_;
}

}  // namespace tolvane::dialogs
