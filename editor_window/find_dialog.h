#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace tolvane {

// The modeless find dialog: the search text, Find Next and Cancel, nothing else. It keeps its text
// between showings.
class FindDialog : public QDialog {
    Q_OBJECT
public:
    explicit FindDialog(QWidget* parent);
    QString findText() const;
    void setFindText(const QString& text);

signals:
    void findNext();
    // The dialog went away, by Cancel, its close box, Esc, or a command asking it to close.
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* text_;
    QPushButton* find_next_;
};

}  // namespace tolvane
