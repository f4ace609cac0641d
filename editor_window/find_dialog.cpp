/*
 * Builds the modeless Find dialog: a label tied to a one-line text field, a default Find Next
 * button and Cancel, laid out at a fixed size. Find Next is enabled only while the field holds
 * text, and its click is passed on as the findNext signal. The text stays in the field between
 * showings, and closed is emitted on each hide that is not spontaneous.
 */
#include "editor_window/find_dialog.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane {

FindDialog::FindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("FindDialog1");
    setWindowTitle("Find");
    setModal(false);
    // A fixed size: no maximise box, no resize handle.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* label = new QLabel("Fi&nd what:", this);
    text_ = new QLineEdit(this);
    text_->setObjectName("find_text");
    text_->setMaxLength(255);
    label->setBuddy(text_);
    find_next_ = new QPushButton("&Find Next", this);
    find_next_->setObjectName("find_next");
    // Being the default button, Enter in the text field presses Find Next.
    find_next_->setDefault(true);
    find_next_->setEnabled(false);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("find_cancel");

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(text_, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(find_next_);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addLayout(buttons);
    layout->setAlignment(row, Qt::AlignTop);
    // The dialog takes its layout's size hint and keeps it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // setFindText also goes through textChanged, so text set from outside enables the button too.
    connect(text_, &QLineEdit::textChanged, this,
            [this](const QString& text) { find_next_->setEnabled(!text.isEmpty()); });
    connect(find_next_, &QPushButton::clicked, this, &FindDialog::findNext);
    connect(cancel, &QPushButton::clicked, this, &FindDialog::close);
}

QString FindDialog::findText() const {
    return text_->text();
}

void FindDialog::setFindText(const QString& text) {
    text_->setText(text);
}

void FindDialog::hideEvent(QHideEvent* event) {
    // The base handler runs first; closed is emitted only after the dialog is hidden.
    QDialog::hideEvent(event);
    // Minimising hides spontaneously; only a real close ends the search.
    if (!event->spontaneous()) emit closed();
}

}  // namespace tolvane
