#pragma once

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "document/display_pieces.h"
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
    ~EditorControl() override;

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

    // Makes room for `room` bytes of text before a load of a file of `file_size` bytes appends
    // it. A large room is made aside while `progress` is told that none of the file is read yet,
    // and raises what it raises (LoadCancelled): the control is left as it was. Raises
    // std::bad_alloc when the memory cannot be had.
    void MakeRoom(std::uint64_t room, std::uint64_t file_size, const LoadProgress& progress);

    // A loaded line longer than this is told of when the file opens.
    static constexpr std::size_t kSlowLine = 4u << 20;
    // Every line keeps its layout while a shown line is longer than kLongestBlinkingLine and
    // the text has at most this many lines, and this much text beside its longest line.
    static constexpr long kMostLinesKeptWhole = 100000;
    static constexpr std::size_t kMostTextBesideKeptWhole = 16u << 20;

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
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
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

    // The shown text is one or a few lines longer than kLongestBlinkingLine and little else.
    bool FewLongLines();
    // Keeps every line's layout while FewLongLines, only the visible lines' otherwise.
    void FitLayoutCache();
    // Cuts each line longer than kPiecedLine into pieces by display breaks; leaves the text
    // whole, shown slower, when the memory is short.
    void PieceLongLines();
    // Brings text_ and breaks_ up to the shown text.
    void ScanPieces() const;
    void ForgetPieces();
    // The text position of shown position `shown`.
    long TextPosition(long shown) const;
    // Moves an empty selection off the display breaks before (`back`) or after it, so that a
    // deletion takes a character of the text.
    void StepOverDisplayBreaks(bool back);
    // The settings that belong to a document, for a new one.
    void ConfigureDocument();

    // Keeps the caret from blinking while it is on a line longer than kLongestBlinkingLine bytes.
    void FitCaretBlink();

    struct RoomJob;
    // Makes a large room on room_thread_; a thread left running by a cancelled load ends on its
    // own, and is waited for before the next room is made.
    std::unique_ptr<QsciScintillaBase> room_maker_;
    std::thread room_thread_;

    QColor paper_;
    long blink_period_ = 0;  // the caret's blink period on short lines, in milliseconds
    bool quiet_ = false;     // the program itself is rewriting the text
    // The shown text may hold display breaks: the text is text_ then, and positions go
    // through breaks_.
    bool pieced_ = false;
    mutable bool shown_changed_ = false;  // text_ and breaks_ are older than the shown text
    mutable std::string text_;
    mutable DisplayBreaks breaks_;
    EditorEncoding encoding_ = EditorEncoding::Utf8;
    // Of the last load's text, its CR LF included; 0 once the text was cleared.
    std::size_t longest_loaded_line_ = 0;
    std::size_t longest_shown_line_ = 0;  // as loaded, its pieces counted as lines
};

}  // namespace tolvane
