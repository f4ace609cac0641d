#pragma once

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "document/load_text.h"
#include "document/text_encoding.h"

namespace tolvane {

// The document's editing area: QScintilla driven through Scintilla's messages with raw bytes, so
// every byte of a file, NUL and invalid UTF-8 included, survives a load and a save. The text is
// held with CR LF line breaks; positions are byte offsets into it.
class EditorControl : public QsciScintilla {
    Q_OBJECT
public:
    // A caret on a line longer than this does not blink: a blink redraws the caret's line, at
    // about 11 ms a megabyte of line, and no blink may take a millisecond.
    static constexpr long kLongestBlinkingLine = 32 * 1024;
    explicit EditorControl(QWidget* parent = nullptr);

    // How the control reads its bytes as characters.
    EditorEncoding encoding() const { return encoding_; }

    // Replaces the text with what `load` gives the control's sink (LoadText's, which appends it)
    // and shows it as `load` says it was read. Empties the undo history. Whatever `load` raises
    // leaves the control empty, and goes on to the caller.
    LoadedDocument ReplaceWithLoad(const std::function<LoadedDocument(LoadSink& sink)>& load);

    // The whole text with CR LF line breaks, without a copy. Valid until the text next changes.
    std::string_view Text();

    // Empties the text and the undo history.
    void ClearText();

    // Scintilla lays out a line whole at every change to it, about half a second a megabyte:
    // past this length, each keystroke in the line takes seconds.
    static constexpr std::size_t kSlowLine = 4u << 20;
    // Every line keeps its layout while a loaded line is longer than kLongestBlinkingLine and
    // the text has at most this many lines, and this much text beside its longest line.
    static constexpr long kMostLinesKeptWhole = 100000;
    static constexpr std::size_t kMostTextBesideKeptWhole = 16u << 20;
    // Lines longer than this are held in runs of two styles that look the same, so that a
    // paint walks one run, not the line (see StyleLongLines).
    static constexpr std::size_t kRunLine = 1u << 20;
    static constexpr long kStyleRun = 4096;
    static constexpr int kRunStyle = 1;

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
    // The text changed by typing, pasting, deleting, undo ... (not by a load or ClearText).
    void changed();

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Typed and pasted text reaches a Windows-1252 document in that code page, or not at all.
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;

private:
    void ApplyPaper();
    void UseNewDocument();
    // SCI_CREATEDOCUMENT of `bytes` with `options`; null when Scintilla could not make it.
    void* CreateDocument(std::uintptr_t bytes, int options);
    void SetEncoding(EditorEncoding encoding);
    // Inserts typed text in a Windows-1252 document; false, with a beep, when the code page
    // cannot hold all of it.
    bool InsertTyped(const QString& text);

    // The loaded text is one or a few lines longer than kLongestBlinkingLine and little else.
    bool FewLongLines();
    // Keeps every line's layout while FewLongLines, only the visible lines' otherwise.
    void FitLayoutCache();
    // When FewLongLines, moves the loaded text to a document with a style a byte and cuts each
    // line longer than kRunLine into runs of about kStyleRun bytes, in style 0 and kRunStyle by
    // turns; leaves the text where it is when the memory is short.
    void StyleLongLines();
    void StyleRuns(const char* text);
    // Gives the line break of each line in text[from, to] the style of the character before it.
    void MatchLineEnds(long from, long to);
    // Gives kRunStyle the colours of style 0.
    void MirrorRunStyle();
    // The settings that belong to a document, for a new one.
    void ConfigureDocument();

    // Keeps the caret from blinking while it is on a line longer than kLongestBlinkingLine bytes.
    void FitCaretBlink();

    QColor paper_;
    long blink_period_ = 0;  // the caret's blink period on short lines, in milliseconds
    bool quiet_ = false;     // the program itself is rewriting the text
    bool styled_ = false;    // the document has a style buffer (StyleLongLines)
    EditorEncoding encoding_ = EditorEncoding::Utf8;
    // Of the last load's text, its CR LF included; 0 once the text was cleared.
    std::size_t longest_loaded_line_ = 0;
};

}  // namespace tolvane
