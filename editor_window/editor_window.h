#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "document/file_format.h"
#include "document/save_pipeline.h"
#include "editor_window/document_state.h"

class QButtonGroup;
class QFileSystemWatcher;
class QTimer;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tolvane {

class EditorControl;
class FindDialog;

// Holds `flag` up for as long as it lives, however the scope is left.
class FlagWhile {
public:
    explicit FlagWhile(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagWhile() { flag_ = false; }
    FlagWhile(const FlagWhile&) = delete;
    FlagWhile& operator=(const FlagWhile&) = delete;

private:
    bool& flag_;
};

// The main window: one fixed form with the editing area above a band of buttons. It owns the
// document state; every command is one handler, connected through the error-box wrapper.
class TNembra : public QWidget {
    Q_OBJECT
public:
    // `arguments` are the command-line arguments after the program's name.
    explicit TNembra(std::vector<std::string> arguments, QWidget* parent = nullptr);
    ~TNembra() override;

    // The About window the Help button shows; owned by the application.
    void setAboutWindow(QDialog* about) { about_window_ = about; }

    const DocumentState& documentState() const { return state_; }
    FileFormat fileFormat() const { return state_.format; }
    bool newDocument() const { return state_.kind == DocumentKind::New; }
    bool findDialogOpen() const { return view_.find_dialog_open; }
    // The name the document came from, as the user gave it; the Open dialog proposes it.
    const std::string& documentFileName() const { return state_.file_name; }
    EditorControl* editor() const { return Editor; }
    FindDialog* findDialog() const { return FindDialog1; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void FormActivate();
    void open_buttonClick();
    void new_buttonClick();
    void close_buttonClick();
    void Exit_buttonClick();
    void save_buttonClick();
    void saveas_buttonClick();
    void EditorChange();
    void Unix_formatClick();
    void PC_formatClick();
    void about_buttonClick();
    void sfwdClick();
    void FindDialog1Find();
    void FindDialog1Close();

private:
    void BuildControls();
    void ConnectHandlers();
    void ConnectShortcuts();
    // Ctrl++ and Ctrl+= zoom in, Ctrl+- out, Ctrl+0 back to the font's own size.
    void ConnectZoomKeys();
    // A key held with Ctrl reaches the editor without its character: true when `event` was one.
    bool CommandKeyTypesNothing(QEvent* event);
    // The editor's font and size as a load or New File sets them.
    void ResetTextLook();
    // F3: the find dialog's Find Next, or the dialog itself while it has nothing to find.
    void FindNextKey();
    // Shows `next` in the buttons, the radios, the editor, the caption and the tooltip; from then
    // on it is the document's state (and `view` the view's).
    void ShowDocument(const DocumentState& next);
    void ShowDocument(const DocumentState& next, const ViewState& view);
    // A load in progress: every control off, the caption and the rest as they were.
    void ShowLoading();
    void LoadDocument();
    void ReadDocument();
    void ShowNoDocument();
    // The find dialog goes a moment later; its close handler runs then.
    void CloseFindDialog();
    void SetDocumentFileName(const std::string& name);
    // A drag of local files, over the window or the editor: taken, and true; else false.
    bool TakeFileDrag(QEvent* event);
    // Opens the one file dropped, as Open does with a picked name.
    void FilesDropped(const std::vector<std::string>& names);
    // A change of the text or the format offers saving again.
    void OfferSave();
    void ChooseFormat(FileFormat format);
    // Runs the save pipeline; on failure the save buttons go back to how they were, and the
    // error box shows. True when the text is saved.
    // `request` holds what the user agreed to so far; a save that stops to ask goes on with the
    // answer.
    bool RunSavePipeline(const std::string& target, const std::optional<std::string>& backup_source,
                         SaveRequest request);
    bool DocumentOpen() const { return state_.open(); }
    // The document's file and its folder are watched while the document has a file.
    void WatchDocumentFile();
    // Soon, if the window is in front: a look at whether another program changed the file.
    void LookForOutsideChange();
    // Asks once about each version of the file another program made, once it holds still.
    void CheckOutsideChange();
    void AskAboutOutsideChange(const std::optional<FileIdentity>& now);
    // The file at `now` differs from the loaded or saved one only in its times: its text, breaks
    // and encoding read as the unedited editor holds them.
    bool SameTextOnDisk(const FileIdentity& now);

    QPushButton* open_button;
    QPushButton* save_button;
    QPushButton* close_button;
    QPushButton* about_button;
    QPushButton* Exit_button;
    QPushButton* saveas_button;
    QPushButton* new_button;
    EditorControl* Editor;
    QPushButton* sfwd;
    QRadioButton* Unix_format;
    QRadioButton* PC_format;
    QButtonGroup* format_buttons_;
    QFrame* Bevel1;
    QFrame* Bevel2;
    QFrame* Bevel3;
    QLabel* Image1;
    FindDialog* FindDialog1;
    QDialog* about_window_ = nullptr;

    std::vector<std::string> command_line_arguments_;
    bool started_ = false;  // the start-up steps ran
    DocumentState state_;
    ViewState view_;
    // The Save dialog proposes the name chosen in it last time.
    std::string save_dialog_proposal_ = "*.*";
    // A ".bak" that holds the only good copy of a file a failed save could not restore; no later
    // save may put the damaged file into it.
    std::string only_good_backup_;
    // A load or save is under way: the file is ours to change, and nothing else may start.
    bool file_busy_ = false;
    QFileSystemWatcher* outside_watcher_ = nullptr;
    QTimer* outside_settle_ = nullptr;
    // The last look at the file that differed from the document's version, waiting for a second
    // look that agrees.
    std::optional<std::optional<FileIdentity>> outside_seen_;
    // The outside version (none: deleted) that was asked or told about already.
    bool outside_asked_ = false;
    std::optional<FileIdentity> outside_asked_about_;
    bool asking_outside_ = false;
};

}  // namespace tolvane
