#include "platform/file_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "document/failure.h"
#include "document/paths.h"
#include "os/file.h"

namespace tolvane {

TypedNameFileDialog::TypedNameFileDialog(QWidget* parent, const QString& caption, AcceptMode mode,
                                         bool confirm_overwrite, const std::string& proposal)
    : QFileDialog(parent, caption, QDir::currentPath()), proposal_(FullPath(proposal)) {
    // Qt's own dialog behaves the same on every desktop, and its name field can be reached.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(mode);
    setFileMode(QFileDialog::AnyFile);
    // Asked in accept(), about the name as typed.
    setOption(QFileDialog::DontConfirmOverwrite, !confirm_overwrite);
    setNameFilter(QStringLiteral("*.* (*)"));
    selectFile(QString::fromUtf8(proposal));
    name_field_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        accept_button_ =
            buttons->button(mode == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save);
    }
    if (accept_button_ != nullptr) accept_button_->installEventFilter(this);
}

bool TypedNameFileDialog::eventFilter(QObject* watched, QEvent* event) {
    // Qt greys the button out for names it cannot place in its own model, a full path among
    // them; any typed name is one to take.
    if (watched == accept_button_ && event->type() == QEvent::EnabledChange &&
        !accept_button_->isEnabled() && name_field_ != nullptr && !name_field_->text().isEmpty()) {
        accept_button_->setEnabled(true);
    }
    return QFileDialog::eventFilter(watched, event);
}

void TypedNameFileDialog::accept() {
    const QString typed = name_field_ != nullptr ? name_field_->text() : QString();
    if (typed.isEmpty() || typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?'))) {
        // Nothing typed, or a pattern: Qt's own handling filters the list or opens the selection.
        QFileDialog::accept();
        const QStringList files = selectedFiles();
        if (result() == Accepted && !files.isEmpty()) {
            chosen_ = FullPath(files.first().toUtf8().toStdString());
        }
        return;
    }
    // Names are UTF-8 to the system on Linux and to os/ on Windows.
    std::string name = typed.toUtf8().toStdString();
    if (!IsAbsolute(name)) {
        name = directory().absolutePath().toUtf8().toStdString() + kSeparator + name;
    }
    name = FullPath(name);
    // Decoding may have lost bytes of the proposal; taken as it stood, it keeps them all.
    if (QString::fromUtf8(name) == QString::fromUtf8(proposal_)) name = proposal_;
    os::FileInfo info;
    const bool exists = os::InfoOfPath(name, true, &info) == 0;
    if (exists && info.type == os::FileType::Folder) {
        setDirectory(QString::fromUtf8(name));
        name_field_->clear();
        return;
    }
    if (acceptMode() == AcceptSave && !testOption(QFileDialog::DontConfirmOverwrite) && exists) {
        const QString question = tr("%1 already exists.\nDo you want to replace it?").arg(typed);
        if (QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) != QMessageBox::Yes) {
            return;
        }
    }
    chosen_ = name;
    QDialog::accept();
}

}  // namespace tolvane
