// The one place where the document's state reaches the controls.
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "drawn/menu_colour.h"
#include "editor_window/editor_window.h"
#include "editor_window/file_names.h"
#include "editor_window/format_tooltip.h"
#include "platform/editor_control.h"

namespace tolvane {

namespace {

const char kStartCaption[] = "Tolvane : Unix Text File Editor Version " TOLVANE_VERSION;

QString Caption(const DocumentState& state) {
    switch (state.kind) {
        case DocumentKind::None:
            return state.at_start_up ? kStartCaption : "Tolvane";
        case DocumentKind::New:
            return QStringLiteral("Tolvane: New File");
        case DocumentKind::Loaded:
            break;
    }
    return DocumentCaption(state.file_name);
}

}  // namespace

void TNembra::ShowDocument(const DocumentState& next) {
    ShowDocument(next, view_);
}

void TNembra::ShowDocument(const DocumentState& next, const ViewState& view) {
    const bool rewatch = next.kind != state_.kind || next.file_path != state_.file_path ||
                         next.identity != state_.identity;
    state_ = next;
    view_ = view;
    if (rewatch && outside_watcher_ != nullptr) WatchDocumentFile();
    const bool open = state_.open();
    {
        // Checking a radio here is the window showing the state, not the user choosing a format.
        const QSignalBlocker unix_quiet(Unix_format);
        const QSignalBlocker pc_quiet(PC_format);
        (state_.format == FileFormat::PC ? PC_format : Unix_format)->setChecked(true);
    }
    // Offered in every state; only a load in progress takes them away.
    for (QPushButton* always : {open_button, new_button, about_button, Exit_button}) {
        always->setEnabled(true);
    }
    Unix_format->setEnabled(open);
    PC_format->setEnabled(open);
    // A new document has no file that Save could write: Save as gives it one.
    save_button->setEnabled(state_.saveable());
    saveas_button->setEnabled(open && state_.save_offered);
    close_button->setEnabled(open);
    sfwd->setEnabled(open && !view_.find_dialog_open);
    Editor->setEnabled(open);
    const QPalette& colours = palette();
    if (open) {
        Editor->SetBackgroundColour(colours.color(QPalette::Base));
    } else if (state_.at_start_up) {
        Editor->SetBackgroundColour(colours.color(QPalette::Button));
    } else {
        Editor->SetBackgroundColour(ClosedEditorColour(colours));
    }
    setWindowTitle(Caption(state_));
    const QString tip =
        open ? FormatToolTip(state_.breaks, state_.encoding, state_.file_encoding, state_.policy)
             : QString();
    Unix_format->setToolTip(tip);
    PC_format->setToolTip(tip);
}

void TNembra::ShowLoading() {
    for (QWidget* control : std::initializer_list<QWidget*>{
             open_button, save_button, close_button, about_button, Exit_button, saveas_button,
             new_button, Editor, sfwd, Unix_format, PC_format}) {
        control->setEnabled(false);
    }
}

}  // namespace tolvane
