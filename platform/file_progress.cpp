#include "platform/file_progress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressDialog>
#include <algorithm>

#include "document/error_text.h"
#include "document/text_loader.h"
#include "platform/dialogs.h"

namespace tolvane {

namespace {

// Ten times a second: the window paints and Cancel answers at once, and the dialog costs nothing
// measurable (at 25 a second it made a 1 GB load 1.2 times as long).
constexpr int kEventsEveryMs = 100;
constexpr int kSteps = 1000;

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
    if (dialog_ == nullptr && started_.elapsed() >= delay_ms_) Show();
    if (dialog_ == nullptr) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    dialog_->setLabelText(Label(bytes_read, total, part));
    dialog_->setValue(total == 0 ? kSteps : static_cast<int>(bytes_read * kSteps / total));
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
    dialog_ = std::make_unique<QProgressDialog>(parent_);
    dialog_->setObjectName("file_progress");
    // A file name is shown as it is, never read as markup.
    auto* label = new QLabel(dialog_.get());
    label->setTextFormat(Qt::PlainText);
    dialog_->setLabel(label);
    dialog_->setWindowTitle(QString::fromStdString(
        ProgramTitle(QCoreApplication::applicationFilePath().toStdString())));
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
    dialog_->show();
}

}  // namespace tolvane
