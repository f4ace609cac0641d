#pragma once

#include <QFileDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace tolvane {

// Qt's own file dialog, taking what is typed in its name field as it stands, like a name on the
// command line: a full path to an existing file is not greyed out, and "link/../f.txt" is not
// folded into "f.txt" (which, through a link to a folder, is another file). Any typed name may
// be taken: Open reports a missing file itself.
class TypedNameFileDialog : public QFileDialog {
public:
    // `proposal`, as bytes, is the name the field starts with; taken unchanged, it comes back as
    // those bytes, though no QString could hold them.
    TypedNameFileDialog(QWidget* parent, const QString& caption, AcceptMode mode,
                        bool confirm_overwrite, const std::string& proposal);

    // After the dialog was accepted: the name taken, as bytes, absolute but not cleaned.
    const std::string& chosen() const { return chosen_; }

protected:
    void accept() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string proposal_;
    QLineEdit* name_field_ = nullptr;
    QPushButton* accept_button_ = nullptr;
    std::string chosen_;
};

}  // namespace tolvane
