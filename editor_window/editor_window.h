#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "document/file_format.h"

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
    const QString& documentFileName() const { return document_file_name_; }
    EditorControl* editor() const { return Editor; }
    FindDialog* findDialog() const { return FindDialog1; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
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
    void LoadDocument(const QString& name);
    void CloseDocument();
    void SetDocumentFileName(const QString& name);
    void EnableSaveButtonsAfterChange();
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
    // dialogs have moved the current folder.
    QString document_file_name_ = "*.*";
    QString document_path_;
    QString save_dialog_name_ = "*.*";
};

}  // namespace tolvane
