#pragma once

#include <QColor>
#include <string>
#include <string_view>

#include <Qsci/qsciscintilla.h>

#include "document/text_loader.h"

namespace tolvane {

class LoadProgress;

// The document's editing area: QScintilla driven through Scintilla's messages with raw bytes, so
// every byte of a file, NUL and invalid UTF-8 included, survives a load and a save. The text is
// held with CR LF line breaks; positions are byte offsets into it.
class EditorControl : public QsciScintilla {
    Q_OBJECT
public:
    explicit EditorControl(QWidget* parent = nullptr);

    // Replaces the text with the file's bytes, each CR LF, lone LF and lone CR becoming CR LF.
    // Empties the undo history. Raises EditorFileFailure ("Cannot open file ...") when the file
    // cannot be opened or read; the control then holds what was read before the failure.
    // Returns the file's line-break counts and identity as read. With `progress`, reports each
    // block to it, and LoadCancelled from it ends the load where it is.
    LoadedText LoadFile(const std::string& name, LoadProgress* progress = nullptr);

    // The whole text with CR LF line breaks, without a copy. Valid until the text next changes.
    std::string_view Text();

    // Empties the text and the undo history.
    void ClearText();

    long SelectionStart() const;
    long SelectionLength() const;
    // Collapses the selection at `position`, caret there.
    void SetSelectionStart(long position);
    // Extends the selection from its start to `length` bytes and scrolls it into view.
    void SetSelectionLength(long length);

    // Position of the first match of `needle` at or after `from`, regardless of letter case (for
    // UTF-8 letters too), matching inside words; -1 when there is none. `match_length` gets the
    // match's length in bytes, which can differ from the needle's when cases differ in length.
    long FindText(std::string_view needle, long from, long* match_length = nullptr);

    void SetBackgroundColour(const QColor& colour);

    // "MS Sans Serif", 8 points, not bold, italic, underlined or struck out.
    void ResetDefaultCharFormat();

signals:
    // The text changed by typing, pasting, deleting, undo ... (not by LoadFile or ClearText).
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void ApplyPaper();

    QColor paper_;
    bool quiet_ = false;  // the program itself is rewriting the text
};

}  // namespace tolvane
