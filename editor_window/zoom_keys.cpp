// Zooming the text, and the rule that no key held with Ctrl types a character.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>

#include "editor_window/editor_window.h"
#include "platform/editor_control.h"
#include "platform/general_handler.h"

namespace tolvane {

void TNembra::ConnectZoomKeys() {
    enum class Zoom { In, Out, Back };
    const struct {
        QKeySequence key;
        Zoom zoom;
    } keys[] = {
        // "+" is Shift+= on most keyboards, and "=" is what every editor takes for it unshifted.
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), Zoom::In},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), Zoom::In},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), Zoom::In},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), Zoom::Out},
        {QKeySequence(Qt::CTRL | Qt::Key_0), Zoom::Back},
    };
    for (const auto& [key, zoom] : keys) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this, zoom = zoom] {
            if (!DocumentOpen()) return;
            switch (zoom) {
                case Zoom::In:
                    Editor->zoomIn();
                    break;
                case Zoom::Out:
                    Editor->zoomOut();
                    break;
                case Zoom::Back:
                    Editor->zoomTo(0);
                    break;
            }
        });
    }
    Editor->installEventFilter(this);
}

void TNembra::ResetTextLook() {
    Editor->ResetDefaultCharFormat();
    // The font is set afresh, so the zoom of the last document goes with it.
    Editor->zoomTo(0);
}

bool TNembra::CommandKeyTypesNothing(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // A key held with Ctrl is a command or nothing, never a character. Ctrl with Alt is left
    // alone: that is how Windows reports AltGr, which types characters on many keyboards.
    const Qt::KeyboardModifiers held = key->modifiers();
    if (!(held & Qt::ControlModifier) || (held & Qt::AltModifier) || key->text().isEmpty()) {
        return false;
    }
    QKeyEvent command(key->type(), key->key(), held, key->nativeScanCode(), key->nativeVirtualKey(),
                      key->nativeModifiers(), QString(), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(Editor, &command);
    return true;
}

}  // namespace tolvane
