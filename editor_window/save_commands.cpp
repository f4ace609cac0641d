// Save, Save as, and the changes that offer saving again.
#include <QPushButton>

#include "document/file_text.h"
#include "document/save_pipeline.h"
#include "editor_window/editor_window.h"
#include "editor_window/file_names.h"
#include "editor_window/format_tooltip.h"
#include "platform/dialogs.h"
#include "platform/editor_control.h"
#include "platform/file_progress.h"
#include "platform/general_handler.h"
#include "text_rules/display_text.h"

namespace tolvane {

namespace {

QString Quoted(const std::string& name) {
    return "\"" + DisplayText(name) + "\"";
}

// The question each reason the save stopped for asks, and what Yes would do.
QString QuestionFor(const std::string& name, const SaveStopped& stopped) {
    using Reason = SaveStopped::Reason;
    switch (stopped.reason()) {
        case Reason::Changed:
            break;
        case Reason::Deleted:
            return "The file " + Quoted(name) +
                   " has been deleted by another program since it was opened or saved. Save the "
                   "text in the editor as that file again?";
        case Reason::ReplacedByLink:
            return "The file " + Quoted(name) + " has been replaced by a link to " +
                   Quoted(stopped.other()) +
                   " since it was opened or saved. Replace the file the link points to with the "
                   "text in the editor?";
        case Reason::ReplacedDuringSave:
            return "The file " + Quoted(name) + " was replaced by " +
                   (stopped.link().empty() ? QString("another program")
                                           : "a link to " + Quoted(stopped.link())) +
                   " during the save and is left as it is; " +
                   (stopped.other().empty()
                        ? QString("the text in the editor could not be kept beside it")
                        : "the text in the editor is in " + Quoted(stopped.other())) +
                   ". Replace the file with the text in the editor?";
        case Reason::BackupNameTooLong:
            return "The backup file for " + Quoted(name) +
                   " cannot be made: its name would be too long. Save without a backup?";
        case Reason::BackupFolderReadOnly:
            return "The backup file for " + Quoted(name) +
                   " cannot be made in this folder. Save without a backup?";
        case Reason::BackupIncomplete:
            return "The backup file " + Quoted(stopped.other()) + " holds the only good copy of " +
                   Quoted(name) +
                   ": an earlier save into it did not complete. Save without replacing the "
                   "backup?";
    }
    return {};
}

// Another program's version, or none, is at the name: not a question about the backup.
bool AboutAnotherVersion(SaveStopped::Reason reason) {
    using Reason = SaveStopped::Reason;
    return reason != Reason::BackupNameTooLong && reason != Reason::BackupFolderReadOnly &&
           reason != Reason::BackupIncomplete;
}

// Asks whether the save may go on, and records the answer in `request`: the version it may replace
// now, or the backup it may do without. False for No.
bool AgreeToGoOn(QWidget* parent, const std::string& name, const SaveStopped& stopped,
                 SaveRequest& request) {
    using Reason = SaveStopped::Reason;
    const QString question = QuestionFor(name, stopped);
    const dialogs::Answer answer = question.isEmpty() ? dialogs::ConfirmReplaceChanged(parent, name)
                                                      : dialogs::ConfirmSave(parent, question);
    if (answer != dialogs::Answer::Yes) return false;
    switch (stopped.reason()) {
        case Reason::BackupNameTooLong:
        case Reason::BackupFolderReadOnly:
            request.without_backup = true;
            return true;
        case Reason::BackupIncomplete:
            request.keep_backup = true;
            return true;
        default:
            break;
    }
    const auto now = IdentityOfFile(name);
    request.recreate = !now;
    if (now) request.replaces = now;
    return true;
}

// An 8-bit file the converter would leave alone as binary gets its line breaks converted byte by
// byte, which may break what its bytes mean: only when the user agrees, and only where the save
// would change its bytes at all.
bool AgreeToConvertBinary(QWidget* parent, const DocumentState& state, FileFormat format,
                          std::string_view text) {
    if (state.file_encoding.Decoded() || !state.breaks) return true;
    if (!SaveWouldChange(format, *state.breaks, text, state.file_encoding)) return true;
    if (!HoldsBinaryByte(text)) return true;
    return dialogs::ConfirmSave(parent, "The file " + Quoted(state.file_path) +
                                            " holds bytes that are not text (a NUL or a control "
                                            "byte); saving converts its line breaks byte by byte "
                                            "and may damage it. Save anyway?") ==
           dialogs::Answer::Yes;
}

}  // namespace

bool TNembra::RunSavePipeline(const std::string& target,
                              const std::optional<std::string>& backup_source,
                              SaveRequest request) {
    const FlagWhile busy(file_busy_);
    if (!AgreeToConvertBinary(this, state_, state_.format, Editor->Text())) return false;
    // A failed save leaves the buttons as they were: disabled ones say the disk matches the editor.
    const DocumentState before = state_;
    DocumentState saving = state_;
    saving.save_offered = false;
    ShowDocument(saving);
    request.target = target;
    request.backup_source = backup_source;
    request.format = state_.format;
    request.text = Editor->Text();
    request.encoding = state_.file_encoding;
    request.keep_backup =
        request.keep_backup || (!only_good_backup_.empty() && only_good_backup_ == target + ".bak");
    for (;;) {
        try {
            std::optional<SaveOutcome> outcome;
            {
                FileProgress progress(this, DisplayText(target), 500,
                                      FileProgress::Cancel::NotOffered);
                request.progress = [&progress](SavePhase phase, std::uint64_t written,
                                               std::uint64_t total) {
                    progress.Update(written, total,
                                    phase == SavePhase::Backup
                                        ? QStringLiteral("Keeping the backup")
                                        : QStringLiteral("Saving"));
                };
                outcome = SavePipeline(request);
            }
            if (request.keep_backup) only_good_backup_.clear();
            DocumentState saved = state_;
            saved.identity = outcome->identity;
            saved.edited = false;
            // The tooltip tells what is on disk now.
            saved.breaks = BreaksAsSaved(request.text, request.format);
            ShowDocument(saved);
            if (!outcome->warning.empty()) dialogs::Warning(this, DisplayText(outcome->warning));
            return true;
        } catch (const SaveStopped& stopped) {
            // Nothing was replaced: the user decides, and the save starts again from the top.
            const bool go_on = AgreeToGoOn(this, target, stopped, request);
            if (target == state_.file_path && AboutAnotherVersion(stopped.reason())) {
                // Asked about here, the version is not asked about again when the window comes
                // to the front.
                outside_asked_ = true;
                outside_asked_about_ = IdentityOfFile(target);
                outside_seen_.reset();
            }
            if (go_on) continue;
            ShowDocument(before);
        } catch (const InPlaceFailure& failure) {
            DocumentState failed = before;
            // The file is no longer what was loaded, but the change is ours, not another program's.
            if (target == state_.file_path) failed.identity = IdentityOfFile(target);
            ShowDocument(failed);
            if (failure.rescue()) only_good_backup_ = *failure.rescue();
            ShowFailure(this, std::current_exception());
        } catch (const IoFailure&) {
            ShowDocument(before);
            ShowFailure(this, std::current_exception());
        } catch (...) {
            ShowDocument(before);
            throw;
        }
        return false;
    }
}

void TNembra::save_buttonClick() {
    const std::string target = state_.file_path;
    SaveRequest request;
    // Another program's version is not replaced unasked: the save stops, and the user decides.
    request.replaces = state_.identity;
    RunSavePipeline(target, target, request);
}

void TNembra::saveas_buttonClick() {
    const auto chosen = dialogs::SaveFileName(this, {"Save As", save_dialog_proposal_, true});
    if (!chosen) return;
    save_dialog_proposal_ = *chosen;
    const std::string target = *chosen;
    std::optional<std::string> backup_source;
    SaveRequest request;
    if (state_.kind != DocumentKind::New) {
        backup_source = state_.file_path;
        // Over another file the Save dialog has asked already; over its own, it is a Save.
        if (target == *backup_source) request.replaces = state_.identity;
    }
    if (!RunSavePipeline(target, backup_source, request)) return;
    // Only a save that worked may claim the new name.
    DocumentState saved = state_;
    saved.kind = DocumentKind::Loaded;
    saved.file_name = *chosen;
    saved.file_path = FullPath(*chosen);
    if (saved.file_path != state_.file_path || state_.kind == DocumentKind::New) {
        saved.policy = ProjectPolicyOf(saved.file_path);
    }
    ShowDocument(saved);
}

void TNembra::EditorChange() {
    OfferSave();
}

void TNembra::Unix_formatClick() {
    ChooseFormat(FileFormat::Unix);
}

void TNembra::PC_formatClick() {
    ChooseFormat(FileFormat::PC);
}

void TNembra::ChooseFormat(FileFormat format) {
    DocumentState chosen = state_;
    chosen.format = format;
    chosen.save_offered = true;
    chosen.edited = true;
    ShowDocument(chosen);
}

void TNembra::OfferSave() {
    DocumentState changed = state_;
    changed.save_offered = true;
    changed.edited = true;
    ShowDocument(changed);
}

}  // namespace tolvane
