#include "platform/dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <type_traits>

#include "document/error_text.h"
#include "document/failure.h"
#include "document/paths.h"
#include "os/file.h"
#include "platform/file_dialog.h"
#include "text_rules/display_text.h"

namespace tolvane::dialogs {

namespace {

TestAnswers* live_answers = nullptr;

constexpr Qt::WindowFlags kFixedBoxFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                           Qt::WindowCloseButtonHint;

void Record(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    live_answers->boxes.push_back({icon, caption, text});
}

// Qt centres a dialog over its parent; these boxes and dialogs belong in the middle of the screen,
// or over the main window where they are about what it shows. Placed after the base class has
// sized the window and before it is mapped, so nothing jumps; a box takes its size as fixed, so
// that a window manager offers no maximise box and no resize handle.
template <class Dialog>
class ScreenCentred : public Dialog {
public:
    template <class... Args>
    explicit ScreenCentred(Args&&... args) : Dialog(std::forward<Args>(args)...) {
        if constexpr (std::is_base_of_v<QMessageBox, Dialog>) this->setWindowFlags(kFixedBoxFlags);
    }
    void placeOverWindow() { over_window_ = true; }

protected:
    void showEvent(QShowEvent* event) override {
        Dialog::showEvent(event);
        if constexpr (std::is_base_of_v<QMessageBox, Dialog>) this->setFixedSize(this->size());
        const QWidget* parent = this->parentWidget();
        if (over_window_ && parent != nullptr) {
            CentreOver(this, parent->window());
            return;
        }
        const QScreen* screen = this->screen();
        if (screen == nullptr) return;
        const QRect area = screen->availableGeometry();
        this->move(area.center() - QPoint(this->width() / 2, this->height() / 2));
    }

private:
    bool over_window_ = false;
};

// A question with Yes and No. No is the escape button, so Esc answers No; but QMessageBox also
// turns its title-bar close box into a click of the escape button, and closing the box must
// answer Cancel.
class YesNoBox : public ScreenCentred<QMessageBox> {
public:
    enum class Default { Yes, No };
    YesNoBox(QWidget* parent, const QString& caption, const QString& text, Default default_button)
        : ScreenCentred<QMessageBox>(QMessageBox::Question, caption, text, QMessageBox::NoButton,
                                     parent) {
        setTextFormat(Qt::PlainText);
        yes_ = addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
        no_ = addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        setDefaultButton(default_button == Default::Yes ? yes_ : no_);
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

// A queued answer for a question the test seam records; Cancel when none is queued.
Answer QueuedAnswer(const QString& caption, const QString& text) {
    Record(QMessageBox::Question, caption, text);
    if (live_answers->while_asking) live_answers->while_asking();
    if (live_answers->answers.empty()) {
        ++live_answers->unanswered;
        return Answer::Cancel;
    }
    const Answer answer = live_answers->answers.front();
    live_answers->answers.pop_front();
    return answer;
}

QString ProgramCaption() {
    return QString::fromStdString(
        ProgramTitle(QCoreApplication::applicationFilePath().toStdString()));
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& message) {
    const QString text = QString::fromStdString(WithFullStop(message.toStdString()));
    if (live_answers != nullptr) {
        Record(icon, ProgramCaption(), text);
        return;
    }
    ScreenCentred<QMessageBox> box(icon, ProgramCaption(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::optional<std::string> AskFileName(QWidget* parent, const FileDialogOptions& options,
                                       QFileDialog::AcceptMode mode) {
    std::string chosen;
    if (live_answers != nullptr) {
        live_answers->file_dialogs.push_back(options);
        if (live_answers->file_names.empty()) {
            ++live_answers->unanswered;
            return std::nullopt;
        }
        const PickedName picked = live_answers->file_names.front();
        live_answers->file_names.pop_front();
        if (!picked.bytes) return std::nullopt;
        chosen = *picked.bytes;
    } else {
        ScreenCentred<TypedNameFileDialog> dialog(parent, options.caption, mode,
                                                  options.confirm_overwrite, options.initial_name);
        if (dialog.exec() != QDialog::Accepted || dialog.chosen().empty()) return std::nullopt;
        chosen = dialog.chosen();
    }
    chosen = FullPath(chosen);
    // The current folder follows the pick, as the program expects of both dialogs.
    (void)os::SetCurrentFolder(FolderOf(chosen));
    return chosen;
}

}  // namespace

Answer Confirm(QWidget* parent) {
    const QString caption = QStringLiteral("Confirm");
    const QString text = QStringLiteral("Are you sure?");
    if (live_answers != nullptr) return QueuedAnswer(caption, text);
    return YesNoBox(parent, caption, text, YesNoBox::Default::Yes).Ask();
}

void Information(QWidget* parent, const QString& caption, const QString& text, Place place) {
    if (live_answers != nullptr) {
        Record(QMessageBox::Information, caption, text);
        return;
    }
    // A single button is the escape button as well: Enter and Esc both answer it.
    ScreenCentred<QMessageBox> box(QMessageBox::Information, caption, text, QMessageBox::Ok,
                                   parent);
    box.setTextFormat(Qt::PlainText);
    if (place == Place::OverWindow) box.placeOverWindow();
    box.exec();
}

void CentreOver(QWidget* window, const QWidget* over) {
    // Before the window is first mapped its frame is not known: its own size stands for it, and
    // the frame's margins are taken as those of the window it is centred over.
    const QRect frame = over->frameGeometry();
    const QSize margins = frame.size() - over->size();
    const QSize size =
        window->isVisible() ? window->frameGeometry().size() : window->size() + margins;
    QPoint at = frame.center() - QPoint(size.width() / 2, size.height() / 2);
    if (const QScreen* screen = over->screen()) {
        // Never with its title bar off the screen.
        const QRect area = screen->availableGeometry();
        at.setX(std::max(area.left(), std::min(at.x(), area.right() - size.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - size.height())));
    }
    MoveFrame(window, at);
}

void MoveFrame(QWidget* window, const QPoint& at) {
    // Qt hands on the position of a window not yet shown as its frame's on some platforms and as
    // its client area's on others (where a window manager then hangs the title bar above it, off
    // the screen at the top). Made first, a window takes it as its client area's on X11: the area
    // is placed inside a frame taken to be as wide as its parent window's, until the window has
    // been shown and knows its own.
    QPoint client_offset;
    const QWidget* parent = window->parentWidget();
    if (window->frameGeometry() == window->geometry() && parent != nullptr) {
        const QWidget* like = parent->window();
        client_offset = like->geometry().topLeft() - like->frameGeometry().topLeft();
    }
    window->winId();
    window->move(at + client_offset);
    // Where a platform took the point as the frame's after all, the frame is put right once it
    // is known.
    class PutFrame : public QObject {
    public:
        PutFrame(QWidget* window, const QPoint& at) : QObject(window), window_(window), at_(at) {
            window->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() != QEvent::Move && event->type() != QEvent::Show) return false;
            if (!window_->isVisible()) return false;
            const QRect frame = window_->frameGeometry();
            if (frame.topLeft() != at_ && frame == window_->geometry()) return false;  // not yet
            if (frame.topLeft() != at_) window_->move(at_);
            deleteLater();
            window_->removeEventFilter(this);
            return false;
        }

    private:
        QWidget* window_;
        QPoint at_;
    };
    for (auto* earlier :
         window->findChildren<QObject*>(QStringLiteral("put_frame"), Qt::FindDirectChildrenOnly)) {
        delete earlier;
    }
    (new PutFrame(window, at))->setObjectName(QStringLiteral("put_frame"));
}

void ErrorBox(QWidget* parent, const QString& message) {
    ShowBox(parent, QMessageBox::Critical, message);
}

void Warning(QWidget* parent, const QString& message) {
    ShowBox(parent, QMessageBox::Warning, message);
}

Answer ConfirmReplaceChanged(QWidget* parent, const std::string& name) {
    const QString caption = QStringLiteral("Confirm");
    const QString text = QStringLiteral(
                             "The file \"%1\" has been changed by another program since it was "
                             "opened or saved. Replace it with the text in the editor?")
                             .arg(DisplayText(name));
    if (live_answers != nullptr) return QueuedAnswer(caption, text);
    // Replacing another program's work is what needs a deliberate choice.
    return YesNoBox(parent, caption, text, YesNoBox::Default::No).Ask();
}

Answer ConfirmSave(QWidget* parent, const QString& text) {
    const QString caption = QStringLiteral("Confirm");
    if (live_answers != nullptr) return QueuedAnswer(caption, text);
    return YesNoBox(parent, caption, text, YesNoBox::Default::No).Ask();
}

Answer ConfirmReload(QWidget* parent, const QString& text, bool yes_by_default) {
    const QString caption = QStringLiteral("Confirm");
    if (live_answers != nullptr) return QueuedAnswer(caption, text);
    return YesNoBox(parent, caption, text,
                    yes_by_default ? YesNoBox::Default::Yes : YesNoBox::Default::No)
        .Ask();
}

std::optional<std::string> OpenFileName(QWidget* parent, const FileDialogOptions& options) {
    return AskFileName(parent, options, QFileDialog::AcceptOpen);
}

std::optional<std::string> SaveFileName(QWidget* parent, const FileDialogOptions& options) {
    return AskFileName(parent, options, QFileDialog::AcceptSave);
}

PickedName::PickedName(const QString& typed) : bytes(typed.toUtf8().toStdString()) {}

std::optional<bool> TestProgressAnswer(const QString& file_name, bool recorded) {
    if (live_answers == nullptr) return std::nullopt;
    if (!recorded) live_answers->progress.push_back(file_name);
    if (live_answers->on_progress) live_answers->on_progress();
    return live_answers->cancel_loads;
}

TestAnswers::TestAnswers() : previous_(live_answers) {
    live_answers = this;
}

TestAnswers::~TestAnswers() {
    if (live_answers == this) live_answers = previous_;
}

}  // namespace tolvane::dialogs
