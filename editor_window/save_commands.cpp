// Save, Save as, and the changes that offer saving again.
#include <QPushButton>

#include "document/save_pipeline.h"
#include "editor_window/editor_window.h"
#include "editor_window/saved_breaks.h"
#include "platform/dialogs.h"
#include "platform/display_text.h"
#include "platform/editor_control.h"
#include "platform/file_progress.h"

namespace tolvane {

bool TNembra::KeepOutsideChange(const std::string& target) {
    if (IdentityOfFile(target) == state_.identity) return false;
    return dialogs::ConfirmReplaceChanged(this, state_.file_path) != dialogs::Answer::Yes;
}

bool TNembra::RunSavePipeline(const std::string& target,
                              const std::optional<std::string>& backup_source) {
    // A failed save leaves the buttons as they were: disabled ones say the disk matches the editor.
    const DocumentState before = state_;
    DocumentState saving = state_;
    saving.save_offered = false;
    ShowDocument(saving);
    SaveRequest request;
    request.target = target;
    request.backup_source = backup_source;
    request.format = state_.format;
    request.text = Editor->Text();
    request.encoding = state_.file_encoding;
    request.keep_backup = !only_good_backup_.empty() && only_good_backup_ == target + ".bak";
    FileProgress progress(this, DisplayText(target), 500, FileProgress::Cancel::NotOffered);
    request.progress = [&progress](SavePhase phase, std::uint64_t written, std::uint64_t total) {
        progress.Update(written, total,
                        phase == SavePhase::Backup ? QStringLiteral("Keeping the backup")
                                                   : QStringLiteral("Saving"));
    };
    try {
        const SaveOutcome outcome = SavePipeline(request);
        if (request.keep_backup) only_good_backup_.clear();
        DocumentState saved = state_;
        saved.identity = outcome.identity;
        // The tooltip tells what is on disk now.
        saved.breaks = BreaksAsSaved(request.text, request.format);
        ShowDocument(saved);
        if (!outcome.warning.empty()) dialogs::Warning(this, DisplayText(outcome.warning));
        return true;
    } catch (const InPlaceFailure& failure) {
        DocumentState failed = before;
        // The file is no longer what was loaded, but the change is ours, not another program's.
        if (target == state_.file_path) failed.identity = IdentityOfFile(target);
        ShowDocument(failed);
        if (failure.rescue()) only_good_backup_ = *failure.rescue();
        dialogs::ErrorBox(this, FailureText(failure));
    } catch (const IoFailure& failure) {
        ShowDocument(before);
        dialogs::ErrorBox(this, FailureText(failure));
    } catch (...) {
        ShowDocument(before);
        throw;
    }
    return false;
}

void TNembra::save_buttonClick() {
    const std::string target = state_.file_path;
    if (KeepOutsideChange(target)) return;
    RunSavePipeline(target, target);
}

void TNembra::saveas_buttonClick() {
    const auto chosen = dialogs::SaveFileName(this, {"Save As", save_dialog_proposal_, true});
    if (!chosen) return;
    save_dialog_proposal_ = *chosen;
    const std::string target = *chosen;
    std::optional<std::string> backup_source;
    if (state_.kind != DocumentKind::New) {
        backup_source = state_.file_path;
        // Over another file the Save dialog has asked already; over its own, it is a Save.
        if (target == *backup_source && KeepOutsideChange(target)) return;
    }
    if (!RunSavePipeline(target, backup_source)) return;
    // Only a save that worked may claim the new name.
    DocumentState saved = state_;
    saved.kind = DocumentKind::Loaded;
    saved.file_name = *chosen;
    saved.file_path = FullPath(*chosen);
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
    ShowDocument(chosen);
}

void TNembra::OfferSave() {
    DocumentState changed = state_;
    changed.save_offered = true;
    ShowDocument(changed);
}

}  // namespace tolvane
