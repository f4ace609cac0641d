// Save, Save as, and the changes that offer saving again.
#include <QPushButton>

#include "document/save_pipeline.h"
#include "editor_window/editor_window.h"
#include "editor_window/file_names.h"
#include "os/file.h"
#include "platform/dialogs.h"
#include "platform/display_text.h"
#include "platform/editor_control.h"
#include "platform/file_progress.h"

namespace tolvane {

namespace {

QString Quoted(const std::string& name) {
    return "\"" + DisplayText(name) + "\"";
}

// Why the name no longer stands for the version the user has, and what Yes would do.
dialogs::Answer AskAboutOtherVersion(QWidget* parent, const std::string& name,
                                     SaveStopped::Reason reason, const std::string& other,
                                     const std::string& link = {}) {
    using Reason = SaveStopped::Reason;
    switch (reason) {
        case Reason::Deleted:
            return dialogs::ConfirmSave(
                parent, "The file " + Quoted(name) +
                            " has been deleted by another program since it was opened or saved. "
                            "Save the text in the editor as that file again?");
        case Reason::ReplacedByLink:
            return dialogs::ConfirmSave(
                parent, "The file " + Quoted(name) + " has been replaced by a link to " +
                            Quoted(other) +
                            " since it was opened or saved. Replace the file the link points to "
                            "with the text in the editor?");
        case Reason::ReplacedDuringSave:
            return dialogs::ConfirmSave(
                parent,
                "The file " + Quoted(name) + " was replaced by " +
                    (link.empty() ? QString("another program") : "a link to " + Quoted(link)) +
                    " during the save and is left as it is; " +
                    (other.empty() ? QString("the text in the editor could not be kept beside it")
                                   : "the text in the editor is in " + Quoted(other)) +
                    ". Replace the file with the text in the editor?");
        default:
            return dialogs::ConfirmReplaceChanged(parent, name);
    }
}

// What the name stands for now, as the save would see it.
SaveStopped::Reason HowItChanged(const std::string& name) {
    os::FileInfo info;
    if (os::InfoOfPath(name, false, &info) != 0) return SaveStopped::Reason::Deleted;
    if (info.type == os::FileType::Link) return SaveStopped::Reason::ReplacedByLink;
    return SaveStopped::Reason::Changed;
}

std::string LinkTarget(const std::string& name) {
    std::string to;
    (void)os::ReadLink(name, &to);
    return to;
}

// Asks whether the save may go on, and records the answer in `request`: the version it may replace
// now, or the backup it may do without. False for No.
bool AgreeToGoOn(QWidget* parent, const std::string& name, const SaveStopped& stopped,
                 SaveRequest& request) {
    using Reason = SaveStopped::Reason;
    switch (stopped.reason()) {
        case Reason::BackupNameTooLong:
            request.without_backup = true;
            return dialogs::ConfirmSave(parent, "The backup file for " + Quoted(name) +
                                                    " cannot be made: its name would be too "
                                                    "long. Save without a backup?") ==
                   dialogs::Answer::Yes;
        case Reason::BackupFolderReadOnly:
            request.without_backup = true;
            return dialogs::ConfirmSave(parent, "The backup file for " + Quoted(name) +
                                                    " cannot be made in this folder. Save "
                                                    "without a backup?") == dialogs::Answer::Yes;
        case Reason::BackupIncomplete:
            request.keep_backup = true;
            return dialogs::ConfirmSave(
                       parent, "The backup file " + Quoted(stopped.other()) +
                                   " holds the only good copy of " + Quoted(name) +
                                   ": an earlier save into it did not complete. Save without "
                                   "replacing the backup?") == dialogs::Answer::Yes;
        default:
            break;
    }
    if (AskAboutOtherVersion(parent, name, stopped.reason(), stopped.other(), stopped.link()) !=
        dialogs::Answer::Yes) {
        return false;
    }
    const auto now = IdentityOfFile(name);
    request.recreate = !now;
    if (now) request.replaces = now;
    return true;
}

}  // namespace

bool TNembra::KeepOutsideChange(const std::string& target, SaveRequest& request) {
    request.replaces = identity_;
    const auto now = IdentityOfFile(target);
    if (now == identity_) return false;
    const SaveStopped::Reason reason = HowItChanged(target);
    if (AskAboutOtherVersion(this, document_path_, reason, LinkTarget(target)) !=
        dialogs::Answer::Yes) {
        return true;
    }
    request.recreate = !now && identity_;
    if (now) request.replaces = now;
    return false;
}

bool TNembra::RunSavePipeline(const std::string& target,
                              const std::optional<std::string>& backup_source,
                              SaveRequest request) {
    // A failed save leaves the buttons as they were: disabled ones say the disk matches the editor.
    const bool save_was = save_button->isEnabled();
    const bool saveas_was = saveas_button->isEnabled();
    save_button->setEnabled(false);
    saveas_button->setEnabled(false);
    request.target = target;
    request.backup_source = backup_source;
    request.format = file_format_;
    request.text = Editor->Text();
    request.keep_backup =
        request.keep_backup || (!kept_backup_.empty() && kept_backup_ == target + ".bak");
    const auto restore_buttons = [&] {
        save_button->setEnabled(save_was);
        saveas_button->setEnabled(saveas_was);
    };
    for (;;) {
        try {
            std::optional<SaveOutcome> outcome;
            {
                FileProgress progress(this, DisplayText(target), 500,
                                      FileProgress::Cancel::NotOffered);
                request.progress = [&progress](std::uint64_t written, std::uint64_t total) {
                    progress.Update(written, total);
                };
                outcome = SavePipeline(request);
            }
            if (request.keep_backup) kept_backup_.clear();
            identity_ = outcome->identity;
            if (!outcome->warning.empty()) dialogs::Warning(this, DisplayText(outcome->warning));
            return true;
        } catch (const SaveStopped& stopped) {
            // Nothing was replaced: the user decides, and the save starts again from the top.
            if (AgreeToGoOn(this, target, stopped, request)) continue;
            restore_buttons();
        } catch (const InPlaceFailure& failure) {
            restore_buttons();
            // The file is no longer what was loaded, but the change is ours, not another program's.
            if (target == document_path_) identity_ = IdentityOfFile(target);
            if (failure.rescue()) kept_backup_ = *failure.rescue();
            dialogs::ErrorBox(this, FailureText(failure));
        } catch (const IoFailure& failure) {
            restore_buttons();
            dialogs::ErrorBox(this, FailureText(failure));
        } catch (...) {
            restore_buttons();
            throw;
        }
        return false;
    }
}

void TNembra::save_buttonClick() {
    const std::string target = document_path_;
    SaveRequest request;
    if (KeepOutsideChange(target, request)) return;
    RunSavePipeline(target, target, request);
}

void TNembra::saveas_buttonClick() {
    const auto chosen = dialogs::SaveFileName(this, {"Save As", save_dialog_name_, true});
    if (!chosen) return;
    save_dialog_name_ = *chosen;
    const std::string target = *chosen;
    std::optional<std::string> backup_source;
    SaveRequest request;
    if (new_document_ == 0) {
        backup_source = document_path_;
        // Over another file the Save dialog has asked already; over its own, it is a Save.
        if (target == *backup_source && KeepOutsideChange(target, request)) return;
    }
    if (!RunSavePipeline(target, backup_source, request)) return;
    // Only a save that worked may claim the new name.
    setWindowTitle(DocumentCaption(*chosen));
    new_document_ = 0;
    SetDocumentFileName(*chosen);
}

void TNembra::EditorChange() {
    if (new_document_ == 1) {
        save_button->setEnabled(false);
        saveas_button->setEnabled(true);
    } else {
        save_button->setEnabled(true);
        saveas_button->setEnabled(true);
    }
}

void TNembra::Unix_formatClick() {
    file_format_ = FileFormat::Unix;
    EnableSaveButtonsAfterChange();
}

void TNembra::PC_formatClick() {
    file_format_ = FileFormat::PC;
    EnableSaveButtonsAfterChange();
}

void TNembra::EnableSaveButtonsAfterChange() {
    saveas_button->setEnabled(true);
    if (new_document_ == 0) save_button->setEnabled(true);
}

}  // namespace tolvane
