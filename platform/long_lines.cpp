// How the editing control keeps a line of many megabytes from freezing the window: what this
// Scintilla does per byte of a line at each paint, caret move and blink, and how each is avoided.
#include <QEvent>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "os/process.h"
#include "platform/editor_control.h"
#include "text_rules/ansi_input.h"

namespace tolvane {

// A new blink period redraws the caret's line. Set as soon as a key or a click has moved the
// caret, that redraw joins the one the move asked for; set when the control reports the move,
// during the paint, it would draw the line a second time.
bool EditorControl::event(QEvent* event) {
    const bool handled = QsciScintilla::event(event);
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) {
        FitCaretBlink();
    }
    return handled;
}

bool EditorControl::viewportEvent(QEvent* event) {
    const bool handled = QsciScintilla::viewportEvent(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            FitCaretBlink();
            break;
        default:
            break;
    }
    return handled;
}

void EditorControl::FitCaretBlink() {
    // Drawing a line, even a part of it, walks this Scintilla through the line: a blink repaints
    // the caret's line, so on a long one the caret stays on instead.
    const long line = SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETCURRENTPOS));
    const bool steady =
        SendScintilla(SCI_LINELENGTH, static_cast<unsigned long>(line)) > kLongestBlinkingLine;
    const long period = steady ? 0L : blink_period_;
    if (SendScintilla(SCI_GETCARETPERIOD) != period) SendScintilla(SCI_SETCARETPERIOD, period);
}

bool EditorControl::FewLongLines() {
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    const std::size_t beside = length - std::min(longest_shown_line_, length);
    return longest_shown_line_ > static_cast<std::size_t>(kLongestBlinkingLine) &&
           SendScintilla(SCI_GETLINECOUNT) <= kMostLinesKeptWhole &&
           beside <= kMostTextBesideKeptWhole;
}

void EditorControl::FitLayoutCache() {
    // Page mode keeps the caret line's layout in a slot of its own and every other line's in a
    // slot of its number: each time the caret moves between a long line and another one, the
    // long line is laid out again, a second a megabyte. Kept per line, layouts take about six
    // bytes a byte of the lines once shown, so the whole document's are kept only while little
    // text lies beside the longest line.
    const long mode = FewLongLines() ? SC_CACHE_DOCUMENT : SC_CACHE_PAGE;
    // A new mode drops every kept layout.
    if (SendScintilla(SCI_GETLAYOUTCACHE) != mode) SendScintilla(SCI_SETLAYOUTCACHE, mode);
}

// Scintilla lays a line out whole at every change to it and at its first drawing, measuring each
// character, so a letter typed in 50 MB took most of a minute and the first show as long. Cut into
// pieces, only the pieces in view are laid out, and a letter lays out its own.
void EditorControl::PieceLongLines() {
    longest_shown_line_ = longest_loaded_line_;
    if (longest_loaded_line_ <= kPiecedLine) return;
    const long length = SendScintilla(SCI_GETLENGTH);
    // What the text without its breaks takes besides the shown text; short of it, the lines stay
    // whole and slow.
    if (2 * static_cast<std::uint64_t>(length) + (64u << 20) > os::AvailableMemory()) return;
    std::vector<std::size_t> cuts;
    try {
        cuts = PieceCuts(Text());
    } catch (const std::bad_alloc&) {
        return;
    }
    // Inserted front to back, each cut moves the gap by one piece only. A cut that finds no
    // memory ends the cutting: the text is whole either way.
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        SendScintilla(SCI_INSERTTEXT, static_cast<std::uintptr_t>(cuts[i] + i), "\n");
        if (SendScintilla(SCI_GETSTATUS) == SC_STATUS_BADALLOC) {
            SendScintilla(SCI_SETSTATUS, 0L);
            break;
        }
        pieced_ = true;
    }
    shown_changed_ = true;
    // The longest row, for the layouts kept (FitLayoutCache).
    const std::string_view shown(
        static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER)),
        static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH)));
    longest_shown_line_ = 0;
    for (std::size_t at = 0; at < shown.size();) {
        const void* found = std::memchr(shown.data() + at, '\n', shown.size() - at);
        const std::size_t next =
            found == nullptr ? shown.size() : static_cast<const char*>(found) - shown.data() + 1;
        longest_shown_line_ = std::max(longest_shown_line_, next - at);
        at = next;
    }
}

void EditorControl::ScanPieces() const {
    if (!shown_changed_) return;
    const long length = SendScintilla(SCI_GETLENGTH);
    const auto* shown = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    breaks_.Scan(std::string_view(shown, static_cast<std::size_t>(std::max(length, 0L))), &text_);
    shown_changed_ = false;
}

// QScintilla answers an input method from the paragraph round the caret, the text between blank
// lines: all of a cut line, copied and counted from its start at every caret move and paint, a
// second for 50 MB. The caret's row is context enough.
QVariant EditorControl::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImSurroundingText:
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
        case Qt::ImTextBeforeCursor:
        case Qt::ImTextAfterCursor:
            if (pieced_) break;
            [[fallthrough]];
        default:
            return QsciScintilla::inputMethodQuery(query);
    }
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const auto line = static_cast<unsigned long>(SendScintilla(SCI_LINEFROMPOSITION, caret));
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, line);
    std::string row(static_cast<std::size_t>(end - start) + 1, '\0');
    SendScintilla(SCI_GETTEXTRANGE, start, end, row.data());
    row.pop_back();
    const auto decoded = [this, &row, start](long from, long to) {
        const std::string_view bytes = std::string_view(row).substr(
            static_cast<std::size_t>(from - start), static_cast<std::size_t>(to - from));
        return encoding_ == EditorEncoding::Windows1252
                   ? FromWindows1252(bytes)
                   : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    };
    const long anchor = std::clamp(SendScintilla(SCI_GETANCHOR), start, end);
    switch (query) {
        case Qt::ImSurroundingText:
            return decoded(start, end);
        case Qt::ImTextBeforeCursor:
            return decoded(start, caret);
        case Qt::ImTextAfterCursor:
            return decoded(caret, end);
        case Qt::ImAnchorPosition:
            return static_cast<int>(decoded(start, anchor).size());
        default:
            return static_cast<int>(decoded(start, caret).size());
    }
}

void EditorControl::StepOverDisplayBreaks(bool back) {
    if (!pieced_ || SendScintilla(SCI_GETSELECTIONEMPTY) == 0) return;
    const auto is_break = [this](long at) {
        return SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(at)) == '\n' &&
               (at == 0 ||
                SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(at - 1)) != '\r');
    };
    const long length = SendScintilla(SCI_GETLENGTH);
    long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long start = caret;
    if (back) {
        while (caret > 0 && is_break(caret - 1)) --caret;
    } else {
        while (caret < length && is_break(caret)) ++caret;
    }
    if (caret != start) SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(caret));
}

}  // namespace tolvane
