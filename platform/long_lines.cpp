// How the editing control keeps a line of many megabytes from freezing the window: what this
// Scintilla does per byte of a line at each paint, caret move and blink, and how each is avoided.
#include <QEvent>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "os/process.h"
#include "platform/editor_control.h"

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
    const std::size_t beside = length - std::min(longest_loaded_line_, length);
    return longest_loaded_line_ > static_cast<std::size_t>(kLongestBlinkingLine) &&
           SendScintilla(SCI_GETLINECOUNT) <= kMostLinesKeptWhole &&
           beside <= kMostTextBesideKeptWhole;
}

void EditorControl::FitLayoutCache() {
    // Page mode keeps the caret line's layout in a slot of its own and every other line's in a
    // slot of its number: each time the caret moves between a long line and another one, the
    // long line is laid out again, a minute for 50 MB. Kept per line, layouts take about six
    // bytes a byte of the lines once shown, so the whole document's are kept only while little
    // text lies beside the longest line.
    const long mode = FewLongLines() ? SC_CACHE_DOCUMENT : SC_CACHE_PAGE;
    // A new mode drops every kept layout.
    if (SendScintilla(SCI_GETLAYOUTCACHE) != mode) SendScintilla(SCI_SETLAYOUTCACHE, mode);
}

// Each drawing of a line starts at the last change of style before the part in view and walks
// to the next change after it; in text of one style that is the whole line, a second or more
// for 50 MB at every paint. Runs of two styles that look the same bound the walk.
void EditorControl::StyleLongLines() {
    if (longest_loaded_line_ <= kRunLine || !FewLongLines()) return;
    // A document without a style buffer cannot take styles, and one with it takes a byte more
    // per byte of text: the text moves to such a document only when it is a few long lines.
    const long length = SendScintilla(SCI_GETLENGTH);
    const auto bytes = static_cast<std::uint64_t>(length);
    // The text twice, a style a byte, and the styles of a line being made.
    if (4 * bytes + (64u << 20) > os::AvailableMemory()) return;
    const auto* text = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    auto* plain = reinterpret_cast<void*>(SendScintillaPtrResult(SCI_GETDOCPOINTER));
    SendScintilla(SCI_ADDREFDOCUMENT, 0UL, plain);
    // The loaded text stays where it is, drawn slower, when the copy cannot be had. The control
    // lets an allocation failure out as an exception, not as a status; the document is sized
    // with room to spare, as the load sizes its own, so that filling it moves nothing.
    const auto back_to_plain = [&] {
        SendScintilla(SCI_SETSTATUS, 0L);
        SendScintilla(SCI_SETDOCPOINTER, 0UL, plain);
        SendScintilla(SCI_RELEASEDOCUMENT, 0UL, plain);
    };
    try {
        void* const styled = CreateDocument(
            static_cast<std::uintptr_t>(length + length / 16 + 4096), SC_DOCUMENTOPTION_TEXT_LARGE);
        if (styled == nullptr) {
            SendScintilla(SCI_RELEASEDOCUMENT, 0UL, plain);
            return;
        }
        SendScintilla(SCI_SETDOCPOINTER, 0UL, styled);
        SendScintilla(SCI_RELEASEDOCUMENT, 0UL, styled);
        SendScintilla(SCI_SETUNDOCOLLECTION, 0L);
        ConfigureDocument();
        SendScintilla(SCI_APPENDTEXT, static_cast<std::uintptr_t>(length), text);
    } catch (const std::bad_alloc&) {
        back_to_plain();
        return;
    }
    if (SendScintilla(SCI_GETSTATUS) == SC_STATUS_BADALLOC ||
        SendScintilla(SCI_GETLENGTH) != length) {
        back_to_plain();
        return;
    }
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, plain);
    styled_ = true;
    text = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    // The text is whole and in place: a line left in one style is drawn slower, never refused.
    try {
        StyleRuns(text);
    } catch (const std::bad_alloc&) {
    }
}

void EditorControl::StyleRuns(const char* text) {
    const long lines = SendScintilla(SCI_GETLINECOUNT);
    std::string styles;
    for (long line = 0; line < lines; ++line) {
        const long line_length = SendScintilla(SCI_LINELENGTH, static_cast<unsigned long>(line));
        if (static_cast<std::size_t>(line_length) <= kRunLine) continue;
        const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        // The line break goes with the text before it: a run of the break alone, in another
        // style than its last character, would have the line laid out again at every paint.
        const long content =
            SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)) - start;
        const char* const begin = text + start;
        styles.assign(static_cast<std::size_t>(line_length), '\0');
        char style = 0;
        for (long at = 0; at < line_length;) {
            long next = std::min(line_length, at + kStyleRun);
            // A run ends after a space where one is near, and never inside a character: each
            // run is drawn from its own start, and that start is a float that far along the
            // line, good to a few pixels only; shorter runs, a word each, showed the error.
            const long near = std::min(line_length, next + 64);
            if (const void* space = std::memchr(begin + next, ' ', near - next)) {
                next = static_cast<const char*>(space) - begin + 1;
            }
            // A character has three continuation bytes at most; bytes past that are characters
            // of their own (Windows-1252), and a run of them must not grow to the line.
            for (int k = 0; k < 3 && next < line_length &&
                            (static_cast<unsigned char>(begin[next]) & 0xC0) == 0x80;
                 ++k) {
                ++next;
            }
            if (next >= content) next = line_length;
            std::fill(styles.begin() + at, styles.begin() + next, style);
            style = style == 0 ? static_cast<char>(kRunStyle) : 0;
            at = next;
        }
        // The last run and the line break in style 0, the style of typed text: a letter typed
        // or deleted at the end of the line leaves them alike, and the line is laid out once
        // (see MatchLineEnds).
        auto last_run = styles.end();
        while (last_run != styles.begin() && *(last_run - 1) == styles.back()) --last_run;
        std::fill(last_run, styles.end(), '\0');
        SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(start), 0L);
        SendScintilla(SCI_SETSTYLINGEX, static_cast<std::uintptr_t>(line_length),
                      static_cast<const char*>(styles.data()));
    }
}

void EditorControl::MatchLineEnds(long from, long to) {
    // Before it uses a kept layout, Scintilla compares it with the text, the style of the line's
    // break included, and takes that for the style of the character before it: where the two
    // differ, the line is laid out again at every paint, seconds for a long line. Typed and
    // pasted text comes in style 0, so an edit can make them differ.
    const long length = SendScintilla(SCI_GETLENGTH);
    const long last =
        SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(std::min(to, length)));
    for (long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(from));
         line <= last; ++line) {
        const long start = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
        const long next = start + SendScintilla(SCI_LINELENGTH, static_cast<unsigned long>(line));
        if (next == end) continue;
        const long style =
            end > start ? SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(end - 1)) : 0L;
        bool same = true;
        for (long at = end; at < next; ++at) {
            same = same && SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(at)) == style;
        }
        if (same) continue;
        SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(end), 0L);
        SendScintilla(SCI_SETSTYLING, static_cast<unsigned long>(next - end), style);
    }
}

void EditorControl::MirrorRunStyle() {
    // The text's look lives in style 0; any style change drops every kept layout, so only a
    // difference is copied.
    for (const auto& [get, set] : {std::pair{SCI_STYLEGETFORE, SCI_STYLESETFORE},
                                   std::pair{SCI_STYLEGETBACK, SCI_STYLESETBACK}}) {
        const long colour = SendScintilla(get, 0UL);
        if (SendScintilla(get, static_cast<unsigned long>(kRunStyle)) != colour) {
            SendScintilla(set, static_cast<unsigned long>(kRunStyle), colour);
        }
    }
}

}  // namespace tolvane
