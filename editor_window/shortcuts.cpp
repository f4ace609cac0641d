// The keys that click the window's buttons.
#include <QEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include "editor_window/editor_window.h"
#include "editor_window/find_dialog.h"
#include "platform/editor_control.h"
#include "platform/general_handler.h"

namespace tolvane {

void TNembra::ConnectShortcuts() {
    const struct {
        QPushButton* button;
        QKeySequence key;
    } keys[] = {
        {open_button, QKeySequence(Qt::CTRL | Qt::Key_O)},
        {new_button, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {save_button, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {saveas_button, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {close_button, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {Exit_button, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {sfwd, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {about_button, QKeySequence(Qt::Key_F1)},
    };
    for (const auto& [button, key] : keys) {
        // A key is the button's click, so a disabled button's key does nothing and every rule
        // of the handler behind it holds.
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, button, [button = button] {
            if (button->isEnabled()) button->click();
        });
        button->setToolTip(
            QStringLiteral("%1 (%2)").arg(button->text(), key.toString(QKeySequence::NativeText)));
    }
    const QKeySequence find_next(Qt::Key_F3);
    sfwd->setToolTip(sfwd->toolTip() + QStringLiteral("; Find Next: ") +
                     find_next.toString(QKeySequence::NativeText));
    // In the find dialog too, where Find Next is its own button.
    for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(FindDialog1)}) {
        auto* shortcut = new QShortcut(find_next, window);
        connect(shortcut, &QShortcut::activated, this,
                GeneralHandler(this, [this] { FindNextKey(); }));
    }
}

void TNembra::FindNextKey() {
    if (!DocumentOpen()) return;
    if (!FindDialog1->findText().isEmpty()) {
        FindDialog1Find();
    } else if (sfwd->isEnabled()) {
        sfwd->click();
    } else if (FindDialog1->isVisible()) {
        FindDialog1->raise();
        FindDialog1->activateWindow();
    }
}

}  // namespace tolvane
