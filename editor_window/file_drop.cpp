// A file dropped on the window is opened as if its name had been picked in the Open dialog.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <optional>

#include "document/paths.h"
#include "editor_window/editor_window.h"
#include "platform/dialogs.h"
#include "platform/editor_control.h"
#include "platform/general_handler.h"

namespace tolvane {

namespace {

// The local files a drag carries, each name as its bytes; nothing when it carries anything else.
std::optional<std::vector<std::string>> DraggedFiles(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return std::nullopt;
    std::vector<std::string> names;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return std::nullopt;
        // Decoded from the URL's own escapes, not through a QString: a name that is no valid
        // UTF-8 keeps its bytes.
        names.push_back(
            NameOfFileUrl(url.host().toStdString(),
                          QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
                              .toStdString()));
    }
    if (names.empty()) return std::nullopt;
    return names;
}

}  // namespace

bool TNembra::TakeFileDrag(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!DraggedFiles(drag->mimeData())) return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const auto names = DraggedFiles(drop->mimeData());
            if (!names) return false;
            drop->acceptProposedAction();
            // After the drop has ended: the program that dragged waits for its answer, and the
            // question and the load may take a while.
            QMetaObject::invokeMethod(
                this,
                [this, names = *names] { GeneralHandler(this, [&] { FilesDropped(names); })(); },
                Qt::QueuedConnection);
            return true;
        }
        default:
            return false;
    }
}

void TNembra::FilesDropped(const std::vector<std::string>& names) {
    if (names.size() != 1) {
        dialogs::Information(this, "Information", "Drop one file at a time.");
        return;
    }
    // No dialog follows that could still be cancelled, so dismissing the question keeps the text.
    if (DocumentOpen() && dialogs::Confirm(this) != dialogs::Answer::Yes) return;
    SetDocumentFileName(names.front());
    LoadDocument();
}

void TNembra::dragEnterEvent(QDragEnterEvent* event) {
    if (!TakeFileDrag(event)) QWidget::dragEnterEvent(event);
}

void TNembra::dragMoveEvent(QDragMoveEvent* event) {
    if (!TakeFileDrag(event)) QWidget::dragMoveEvent(event);
}

void TNembra::dropEvent(QDropEvent* event) {
    if (!TakeFileDrag(event)) QWidget::dropEvent(event);
}

}  // namespace tolvane
