#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

namespace tolvane {

// What a user sees of a long load or save: until `delay_ms` have passed, only the program
// painting (no input is taken, so nothing can be clicked halfway); then a modal dialog over
// `parent` with the file name, the bytes done of the total, and Cancel where it is offered. A
// save offers none: once files are being replaced, stopping would leave them half done.
class FileProgress {
public:
    enum class Cancel { Offered, NotOffered };
    FileProgress(QWidget* parent, const QString& file_name, int delay_ms = 500,
                 Cancel cancel = Cancel::Offered);
    ~FileProgress();
    FileProgress(const FileProgress&) = delete;
    FileProgress& operator=(const FileProgress&) = delete;

    // `bytes_read` of `total` are done, of the part of the work that `part` names ("Saving"),
    // when it has parts. Raises LoadCancelled once the user has cancelled, where Cancel is
    // offered.
    void Update(std::uint64_t bytes_read, std::uint64_t total, const QString& part = QString());

private:
    void Show();
    // Until a window manager has put the new dialog on the screen, and then draws it.
    void WaitUntilDrawn();
    // "Opening NAME" for a load, "Saving NAME" for a save.
    QString Caption() const;
    QString Label(std::uint64_t bytes_read, std::uint64_t total, const QString& part) const;

    QWidget* parent_;
    QString file_name_;
    int delay_ms_;
    Cancel cancel_;
    QElapsedTimer started_;
    QElapsedTimer last_events_;
    std::unique_ptr<QProgressDialog> dialog_;
    bool recorded_ = false;
};

}  // namespace tolvane
