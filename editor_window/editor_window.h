#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/file_format.h"
#include "document/file_identity.h"
#include "document/save_pipeline.h"

class QButtonGroup;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tolvane {

class EditorControl;
class FindDialog;

// The main window: one fixed form with the editing area above a band of buttons. It owns the
// document state; every command is one handler, connected through the error-box wrapper.
class TNembra : public QWidget {
    Q_OBJECT
public:
    // `arguments` are the command-line arguments after the program's name.
    explicit TNembra(std::vector<std::string> arguments, QWidget* parent = nullptr);
    ~TNembra() override;

    // The About window the Help button shows; owned by the application.
    void setAboutWindow(QDialog* about) { about_ = about; }

    FileFormat fileFormat() const { return file_format_; }
    bool newDocument() const { return new_document_ != 0; }
    bool findDialogOpen() const { return find_dialog_open_ != 0; }
    // The name the document came from, as the user gave it; the Open dialog proposes it.
    const std::string& documentFileName() const { return document_file_name_; }
    EditorControl* editor() const { return Editor; }
    FindDialog* findDialog() const { return FindDialog1; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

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
    // F3: the find dialog's Find Next, or the dialog itself while it has nothing to find.
    void FindNextKey();
    void LoadDocument();
    void ReadDocument();
    void ShowNoDocument();
    void SetDocumentFileName(const std::string& name);
    void EnableSaveButtonsAfterChange();
    // Runs the save pipeline; on failure the save buttons go back to how they were, and the
    // error box shows. True when the text is saved.
    // `request` holds what the user agreed to so far; a save that stops to ask goes on with the
    // answer.
    bool RunSavePipeline(const std::string& target, const std::optional<std::string>& backup_source,
                         SaveRequest request);
    // Whether `target`, the document's own file, is no longer the version loaded or last saved,
    // and the user chose not to replace it; otherwise `request` says which version may go.
    bool KeepOutsideChange(const std::string& target, SaveRequest& request);
    bool DocumentOpen() const;

    enum class Colour { BtnFace, Window, Menu };
    void SetEditorColour(Colour colour);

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
    QButtonGroup* format_group_;
    QFrame* Bevel1;
    QFrame* Bevel2;
    QFrame* Bevel3;
    QLabel* Image1;
    FindDialog* FindDialog1;
    QDialog* about_ = nullptr;

    std::vector<std::string> arguments_;
    FileFormat file_format_ = FileFormat::Unix;
    std::uint8_t new_document_ = 0;
    std::uint8_t find_dialog_open_ = 0;
    bool activated_ = false;
    // As the user gave it (shown in the caption) and as an absolute path for reading and writing,
    // so that a name relative to the start-up folder still means the same file after the file
    // dialogs have moved the current folder. Both are the bytes the file system knows the file
    // by: no name is ever decoded and encoded again on its way to a file operation.
    std::string document_file_name_ = "*.*";
    std::string document_path_;
    std::string save_dialog_name_ = "*.*";
    // The document's file as it was loaded or last saved: another program's change shows as a
    // different identity.
    std::optional<FileIdentity> identity_;
    // A ".bak" that holds the only good copy of a file a failed save could not restore; no later
    // save may put the damaged file into it.
    std::string kept_backup_;
};

}  // namespace tolvane
