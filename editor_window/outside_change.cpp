// Another program's change of the document's file, noticed when the window comes to the front and
// while it is there, before the user types on into a text that is no longer the file's.
#include <QApplication>
#include <QFileSystemWatcher>
#include <QTimer>
#include <cstring>

#include "document/load_text.h"
#include "document/paths.h"
#include "editor_window/editor_window.h"
#include "platform/dialogs.h"
#include "platform/editor_control.h"
#include "text_rules/display_text.h"

namespace tolvane {

namespace {

// Two looks this far apart that agree: the other program is done writing.
constexpr int kSettleMs = 300;
// A file touched with its size unchanged is read again to see whether its text moved; a larger
// one is asked about, so that coming to the front never costs a long read.
constexpr std::int64_t kLargestReread = 64 << 20;

// Compares the file's editor text with the editor's, part by part, and stops at the first
// difference.
class SameTextSink : public LoadSink {
public:
    struct Differs {};
    explicit SameTextSink(std::string_view text) : text_(text) {}
    void Reserve(std::uint64_t, std::uint64_t, const LoadProgress&) override {}
    void Append(std::string_view part) override {
        if (part.size() > text_.size() - at_ ||
            std::memcmp(part.data(), text_.data() + at_, part.size()) != 0) {
            throw Differs();
        }
        at_ += part.size();
    }
    bool Whole() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

bool SameBreaks(const LineBreakCounts& a, const LineBreakCounts& b) {
    return a.crlf == b.crlf && a.lf == b.lf && a.cr == b.cr;
}

}  // namespace

void TNembra::WatchDocumentFile() {
    const QStringList files = outside_watcher_->files();
    const QStringList folders = outside_watcher_->directories();
    if (!files.isEmpty()) outside_watcher_->removePaths(files);
    if (!folders.isEmpty()) outside_watcher_->removePaths(folders);
    if (state_.kind != DocumentKind::Loaded || state_.file_path.empty()) return;
    // The folder too: a file renamed over the name or deleted takes the file's own watch with it.
    outside_watcher_->addPath(QString::fromLocal8Bit(state_.file_path.c_str()));
    outside_watcher_->addPath(QString::fromLocal8Bit(FolderOf(state_.file_path).c_str()));
}

void TNembra::LookForOutsideChange() {
    if (isActiveWindow()) outside_settle_->start(0);
}

bool TNembra::SameTextOnDisk(const FileIdentity& now) {
    const FileIdentity& had = *state_.identity;
    if (state_.edited || now.device != had.device || now.inode != had.inode ||
        now.size != had.size || now.size > kLargestReread) {
        return false;
    }
    SameTextSink same(Editor->Text());
    try {
        const LoadedDocument read = LoadText(state_.file_path, same, {});
        return same.Whole() && read.identity == now && SameBreaks(read.breaks, *state_.breaks) &&
               read.file_encoding == state_.file_encoding;
    } catch (const SameTextSink::Differs&) {
        return false;
    } catch (const std::exception&) {
        return false;  // unreadable now: the question says what the user needs to know
    }
}

void TNembra::CheckOutsideChange() {
    if (state_.kind != DocumentKind::Loaded || !state_.identity || !state_.breaks || file_busy_ ||
        asking_outside_ || !isActiveWindow() || QApplication::activeModalWidget() != nullptr) {
        return;
    }
    WatchDocumentFile();
    const std::optional<FileIdentity> now = IdentityOfFile(state_.file_path);
    if (now == state_.identity) {
        outside_asked_ = false;
        outside_seen_.reset();
        return;
    }
    if (outside_asked_ && now == outside_asked_about_) return;
    // A version is asked about once it holds still, not while the other program is writing it.
    if (!outside_seen_ || now != *outside_seen_) {
        outside_seen_ = now;
        outside_settle_->start(kSettleMs);
        return;
    }
    outside_seen_.reset();
    if (now && SameTextOnDisk(*now)) {
        // Only its times moved: the editor holds the file as it is, and a Save needs no question.
        DocumentState same = state_;
        same.identity = now;
        ShowDocument(same);
        return;
    }
    outside_asked_ = true;
    outside_asked_about_ = now;
    AskAboutOutsideChange(now);
    // Changed again while the question was up: asked about once it holds still.
    if (state_.kind == DocumentKind::Loaded && state_.identity &&
        IdentityOfFile(state_.file_path) != outside_asked_about_) {
        outside_settle_->start(kSettleMs);
    }
}

void TNembra::AskAboutOutsideChange(const std::optional<FileIdentity>& now) {
    const FlagWhile asking(asking_outside_);
    const QString name = DisplayText(state_.file_name);
    if (!now) {
        dialogs::Information(
            this, "Information",
            QString("The file \"%1\" has been deleted by another program.").arg(name));
        // The text is all there is of the file now: Save as keeps it, and Save asks first.
        DocumentState kept = state_;
        kept.save_offered = true;
        ShowDocument(kept);
        return;
    }
    QString text =
        QString("The file \"%1\" has been changed by another program. Reload it?").arg(name);
    if (state_.edited) text += " The changes in the editor will be lost.";
    if (dialogs::ConfirmReload(this, text, !state_.edited) != dialogs::Answer::Yes) return;
    // The version just asked about is the one the load reads, or a later one it tells as such.
    LoadDocument();
}

}  // namespace tolvane
