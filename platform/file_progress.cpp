#include "platform/file_progress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <QThread>
#include <QWindow>
#include <algorithm>

#include "document/text_loader.h"
#include "platform/dialogs.h"

namespace tolvane {

namespace {

// Ten times a second: the window paints and Cancel answers at once, and the dialog costs nothing
// measurable (at 25 a second it made a 1 GB load 1.2 times as long).
constexpr int kEventsEveryMs = 100;
constexpr int kSteps = 1000;
// How long a window manager may take to map the dialog before the work goes on regardless.
constexpr int kMappingMs = 300;
constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;

QString ReadText(std::uint64_t bytes_read, std::uint64_t total) {
    const QLocale locale;
    return QStringLiteral("%1 of %2")
        .arg(
            locale.formattedDataSize(static_cast<qint64>(bytes_read), 1, QLocale::DataSizeSIFormat),
            locale.formattedDataSize(static_cast<qint64>(total), 1, QLocale::DataSizeSIFormat));
}

}  // namespace

FileProgress::FileProgress(QWidget* parent, const QString& file_name, int delay_ms, Cancel cancel)
    : parent_(parent), file_name_(file_name), delay_ms_(delay_ms), cancel_(cancel) {
    started_.start();
}

FileProgress::~FileProgress() = default;

void FileProgress::Update(std::uint64_t bytes_read, std::uint64_t total, const QString& part) {
    if (const std::optional<bool> cancel = dialogs::TestProgressAnswer(file_name_, recorded_)) {
        recorded_ = true;
        if (*cancel && cancel_ == Cancel::Offered) throw LoadCancelled();
        return;
    }
    if (last_events_.isValid() && last_events_.elapsed() < kEventsEveryMs) return;
    last_events_.start();
    // A file that grew while it was read is counted as full.
    total = std::max(total, bytes_read);
    const bool showing = dialog_ == nullptr && started_.elapsed() >= delay_ms_;
    if (showing) Show();
    if (dialog_ == nullptr) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    dialog_->setLabelText(Label(bytes_read, total, part));
    dialog_->setValue(total == 0 ? kSteps : static_cast<int>(bytes_read * kSteps / total));
    if (showing) WaitUntilDrawn();
    // The dialog is modal: the windows behind it take no input while it shows.
    QCoreApplication::processEvents();
    if (cancel_ == Cancel::Offered && dialog_->wasCanceled()) throw LoadCancelled();
}

QString FileProgress::Label(std::uint64_t bytes_read, std::uint64_t total,
                            const QString& part) const {
    const QString done = ReadText(bytes_read, total);
    return file_name_ + "\n" + (part.isEmpty() ? done : part + QStringLiteral(": ") + done);
}

void FileProgress::Show() {
    dialog_ = std::make_unique<QProgressDialog>(parent_, kFixedDialogFlags);
    dialog_->setObjectName("file_progress");
    // A file name is shown as it is, never read as markup.
    auto* label = new QLabel(dialog_.get());
    label->setTextFormat(Qt::PlainText);
    dialog_->setLabel(label);
    dialog_->setWindowTitle(Caption());
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setRange(0, kSteps);
    // Reaching the end must not hide or reset it before the load returns.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    dialog_->setMinimumWidth(360);
    if (cancel_ == Cancel::Offered) {
        dialog_->setCancelButtonText(QStringLiteral("Cancel"));
    } else {
        dialog_->setCancelButton(nullptr);
    }
    dialog_->adjustSize();
    dialog_->setFixedSize(dialog_->size());
    // Over the window it works for, where the user looks, and above it (it is the window's own).
    if (parent_ != nullptr) dialogs::CentreOver(dialog_.get(), parent_->window());
    dialog_->show();
    dialog_->raise();
}

void FileProgress::WaitUntilDrawn() {
    // Mapped and drawn before the work goes on: the next chance to paint may be a block away.
    QElapsedTimer mapping;
    mapping.start();
    const QWindow* handle = dialog_->windowHandle();
    while ((handle == nullptr || !handle->isExposed()) && mapping.elapsed() < kMappingMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(5);
        handle = dialog_->windowHandle();
    }
    dialog_->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString FileProgress::Caption() const {
    // The name's last part: the label below gives it whole.
    const int slash = file_name_.lastIndexOf('/');
    const QString name = slash < 0 ? file_name_ : file_name_.mid(slash + 1);
    return (cancel_ == Cancel::Offered ? QStringLiteral("Opening ") : QStringLiteral("Saving ")) +
           name;
}

}  // namespace tolvane
