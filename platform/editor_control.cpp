#include "platform/editor_control.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <algorithm>
#include <cstring>
#include <new>

#include "text_rules/ansi_input.h"
#include "text_rules/text_search.h"

namespace tolvane {

namespace {

constexpr int kMarginCount = 5;

// Silences the control while the program itself rewrites the text: no modification events (a
// handler per block made a 100 MB load take 40 s), no undo records, no changed() signal.
class QuietEdit {
public:
    QuietEdit(EditorControl& control, bool& quiet)
        : control_(control),
          quiet_(quiet),
          event_mask_(control.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK)) {
        quiet_ = true;
        control_.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0L);
        control_.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    }
    ~QuietEdit() {
        control_.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1L);
        control_.SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        control_.SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
        control_.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, event_mask_);
        control_.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
        quiet_ = false;
    }
    QuietEdit(const QuietEdit&) = delete;
    QuietEdit& operator=(const QuietEdit&) = delete;

private:
    EditorControl& control_;
    bool& quiet_;
    long event_mask_;
};

}  // namespace

EditorControl::EditorControl(QWidget* parent) : QsciScintilla(parent) {
    UseNewDocument();
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1L);
    SendScintilla(SCI_SETWRAPMODE, static_cast<long>(SC_WRAP_NONE));
    SendScintilla(SCI_SETVIEWEOL, 0L);
    // Scintilla lays out a line whole, about a second per megabyte on these machines; by default
    // it keeps only the caret line's layout, so a click or an arrow key on a long line laid it
    // out again. Keeping the visible lines' layouts leaves only edits to pay for it (and see
    // FitLayoutCache).
    SendScintilla(SCI_SETLAYOUTCACHE, static_cast<long>(SC_CACHE_PAGE));
    // Each drawing pass over a line walks it from its start, some milliseconds a megabyte: one
    // pass drawing each run's background with its text halves that. Everything is drawn in one
    // upright style, so no glyph reaches into the next run to be cut off.
    SendScintilla(SCI_SETPHASESDRAW, static_cast<long>(SC_PHASES_ONE));

    for (int margin = 0; margin < kMarginCount; ++margin) {
        SendScintilla(SCI_SETMARGINWIDTHN, static_cast<unsigned long>(margin), 0L);
    }
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    // Both bars always, each disabled while it has nothing to scroll.
    SendScintilla(SCI_SETHSCROLLBAR, 1L);
    SendScintilla(SCI_SETVSCROLLBAR, 1L);
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1L);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // The selection stays visible, in the active colours, when the focus goes elsewhere.
    SendScintilla(SCI_HIDESELECTION, 0L);
    const QPalette colours = palette();
    SendScintilla(SCI_SETSELFORE, 1UL, colours.color(QPalette::Active, QPalette::HighlightedText));
    SendScintilla(SCI_SETSELBACK, 1UL, colours.color(QPalette::Active, QPalette::Highlight));

    setAutoIndent(false);

    paper_ = colours.color(QPalette::Active, QPalette::Base);
    ResetDefaultCharFormat();

    connect(this, &QsciScintilla::textChanged, this, [this] {
        shown_changed_ = true;
        if (!quiet_) emit changed();
    });
    connect(this, &QsciScintilla::linesChanged, this, [this] { FitLayoutCache(); });

    // Nothing is ever styled, but text left unstyled asks to be styled at every paint, and each
    // ask makes Scintilla compare every kept line layout with the text, byte by byte: on a long
    // line each caret blink went through the whole line. Taking the ask as done ends that.
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, [this](int position) {
        SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(position), 0L);
    });
    // QsciScintilla answers every caret move with the caret's column, counted from the line's
    // start: a second or more on a line of 50 MB for each End or click. Nothing here asks for
    // the column, and braces are never matched.
    disconnect(this, SIGNAL(SCN_UPDATEUI(int)), this, SLOT(handleUpdateUI(int)));
    blink_period_ = SendScintilla(SCI_GETCARETPERIOD);
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { FitCaretBlink(); });
}

namespace {

// Appends each part of a load's text to the control, which has room for the whole text before
// the first.
class ControlSink : public LoadSink {
public:
    explicit ControlSink(EditorControl& control) : control_(control) {}
    void Reserve(std::uint64_t bytes, std::uint64_t file_size,
                 const LoadProgress& progress) override {
        control_.MakeRoom(bytes, file_size, progress);
        ThrowIfOutOfMemory();
    }
    void Append(std::string_view text) override {
        control_.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                               static_cast<std::uintptr_t>(text.size()), text.data());
        ThrowIfOutOfMemory();
    }

private:
    // Scintilla catches its own std::bad_alloc and only notes it in its status: an append that
    // did not fit has left the text short.
    void ThrowIfOutOfMemory() {
        const long status = control_.SendScintilla(QsciScintillaBase::SCI_GETSTATUS);
        if (status != QsciScintillaBase::SC_STATUS_BADALLOC) return;
        control_.SendScintilla(QsciScintillaBase::SCI_SETSTATUS, 0L);
        throw std::bad_alloc();
    }

    EditorControl& control_;
};

// The control's text area does not paint while the text is loading: the window may paint
// meanwhile, and laying out a part of a long line again at each paint would cost more than the
// load. A paint is refused at the text area itself, however it was asked for (updates that are
// only disabled still let a repaint of the window draw it).
class NoPaint : public QObject {
public:
    explicit NoPaint(QWidget& area) : area_(area) { area_.installEventFilter(this); }
    ~NoPaint() override {
        area_.removeEventFilter(this);
        area_.update();
    }
    NoPaint(const NoPaint&) = delete;
    NoPaint& operator=(const NoPaint&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }

private:
    QWidget& area_;
};

// The C1 names Scintilla gives these control characters in UTF-8 text, for the five bytes that
// Windows-1252 leaves undefined.
constexpr const char* kUndefinedAnsi[][2] = {
    {"\x81", "HOP"}, {"\x8D", "RI"}, {"\x8F", "SS3"}, {"\x90", "DCS"}, {"\x9D", "OSC"},
};

}  // namespace

LoadedDocument EditorControl::ReplaceWithLoad(
    const std::function<LoadedDocument(LoadSink& sink)>& load) {
    QuietEdit quiet(*this, quiet_);
    // A failure noted before this load is none of its business.
    SendScintilla(SCI_SETSTATUS, 0L);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    ForgetPieces();
    longest_loaded_line_ = longest_shown_line_ = 0;
    FitLayoutCache();
    SetEncoding(EditorEncoding::Utf8);
    NoPaint no_paint(*viewport());
    ControlSink sink(*this);
    // Part of a file is never left behind as if it were the whole, and what a failed load took
    // is given back before anybody is told.
    try {
        const LoadedDocument loaded = load(sink);
        longest_loaded_line_ = loaded.longest_line;
        PieceLongLines();
        SetEncoding(loaded.encoding);
        FitLayoutCache();
        return loaded;
    } catch (...) {
        // Cleared, a document whose insertion ran out of memory would keep its text: it refuses
        // every change after that. A new one also gives the memory back at once.
        SendScintilla(SCI_SETSTATUS, 0L);
        UseNewDocument();
        ForgetPieces();
        throw;
    }
}

void EditorControl::ForgetPieces() {
    pieced_ = false;
    shown_changed_ = false;
    std::string().swap(text_);
    breaks_ = DisplayBreaks();
}

void* EditorControl::CreateDocument(std::uintptr_t bytes, int options) {
    // The answer is a pointer, which SendScintilla returns as a long: 32 bits on 64-bit Windows.
    // Scintilla's direct function returns it whole.
    using Direct = std::intptr_t (*)(void*, unsigned int, std::uintptr_t, std::intptr_t);
    const auto direct = reinterpret_cast<Direct>(SendScintillaPtrResult(SCI_GETDIRECTFUNCTION));
    void* const self = SendScintillaPtrResult(SCI_GETDIRECTPOINTER);
    return reinterpret_cast<void*>(direct(self, SCI_CREATEDOCUMENT, bytes, options));
}

void EditorControl::UseNewDocument() {
    // A document without a style buffer: nothing is ever styled, and the buffer would double the
    // memory a large file takes.
    void* const document =
        CreateDocument(0, SC_DOCUMENTOPTION_STYLES_NONE | SC_DOCUMENTOPTION_TEXT_LARGE);
    if (document == nullptr) {
        SendScintilla(SCI_CLEARALL);
    } else {
        SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
        SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);
    }
    ConfigureDocument();
}

void EditorControl::ConfigureDocument() {
    // These belong to the document, so every new one gets them again.
    SendScintilla(SCI_SETCODEPAGE, static_cast<long>(SC_CP_UTF8));
    encoding_ = EditorEncoding::Utf8;
    SendScintilla(SCI_SETEOLMODE, static_cast<long>(SC_EOL_CRLF));
    setTabIndents(false);
    setIndentationsUseTabs(true);
}

std::string_view EditorControl::Text() {
    if (pieced_) {
        ScanPieces();
        return text_;
    }
    const long length = SendScintilla(SCI_GETLENGTH);
    if (length <= 0) return {};
    const auto* text = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return std::string_view(text, static_cast<std::size_t>(length));
}

void EditorControl::ClearText() {
    QuietEdit quiet(*this, quiet_);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    ForgetPieces();
    longest_loaded_line_ = longest_shown_line_ = 0;
    SetEncoding(EditorEncoding::Utf8);
    FitLayoutCache();
}

void EditorControl::SetEncoding(EditorEncoding encoding) {
    if (encoding == encoding_) return;
    encoding_ = encoding;
    // Code page 0 has Scintilla keep one byte a character and QScintilla draw it as Latin-1,
    // which is Windows-1252 from 0xA0 up; the form font maps 0x80..0x9F to the code page's
    // characters (drawn/form_font).
    // A new code page brings Scintilla's own representations back, UTF-8's hex bytes among them.
    const bool ansi = encoding == EditorEncoding::Windows1252;
    SendScintilla(SCI_SETCODEPAGE, ansi ? 0L : static_cast<long>(SC_CP_UTF8));
    if (!ansi) return;
    for (const auto& [byte, name] : kUndefinedAnsi) {
        SendScintilla(SCI_SETREPRESENTATION, byte, name);
    }
}

void EditorControl::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    const bool typed = !text.isEmpty() && text.front().isPrint();
    // QScintilla turns typed text into Latin-1 bytes, '?' for what Latin-1 lacks: right for most
    // keys, wrong for the euro sign and the other characters of 0x80..0x9F.
    if (encoding_ == EditorEncoding::Windows1252 && typed && !SameInLatin1AndWindows1252(text)) {
        InsertTyped(text);
        event->accept();
        return;
    }
    // QScintilla takes typed text only when its first unit is printable, which a surrogate is
    // not: a character past U+FFFF would be lost.
    if (!text.isEmpty() && text.front().isHighSurrogate() && !text.toUcs4().isEmpty() &&
        QChar::isPrint(text.toUcs4().front())) {
        if (encoding_ == EditorEncoding::Windows1252) {
            InsertTyped(text);
        } else {
            SendScintilla(SCI_REPLACESEL, text.toUtf8().constData());
        }
        event->accept();
        return;
    }
    // A deletion next to a display break takes the character beyond it, as it would on a line
    // shown whole.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        StepOverDisplayBreaks(event->key() == Qt::Key_Backspace);
    }
    QsciScintilla::keyPressEvent(event);
}

void EditorControl::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (encoding_ != EditorEncoding::Windows1252 || SameInLatin1AndWindows1252(commit)) {
        QsciScintilla::inputMethodEvent(event);
        return;
    }
    // The composition is QScintilla's to end; the committed text is ours to encode.
    QInputMethodEvent composing(event->preeditString(), event->attributes());
    QsciScintilla::inputMethodEvent(&composing);
    InsertTyped(commit);
    event->accept();
}

bool EditorControl::InsertTyped(const QString& text) {
    const auto bytes = ToWindows1252(text);
    if (!bytes) {
        QApplication::beep();
        return false;
    }
    SendScintilla(SCI_REPLACESEL, bytes->c_str());
    return true;
}

bool EditorControl::canInsertFromMimeData(const QMimeData* source) const {
    if (!QsciScintilla::canInsertFromMimeData(source)) return false;
    // A paste or drop that the code page cannot hold whole is refused whole.
    return encoding_ != EditorEncoding::Windows1252 || ToWindows1252(source->text()).has_value();
}

QByteArray EditorControl::fromMimeData(const QMimeData* source, bool& rectangular) const {
    QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    if (encoding_ != EditorEncoding::Windows1252) return text;
    const auto bytes = ToWindows1252(source->text());
    return bytes ? QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())) : QByteArray();
}

QMimeData* EditorControl::toMimeData(const QByteArray& shown, bool rectangular) const {
    // A copy or a drag takes the text, not the rows it is shown in.
    QByteArray text = shown;
    if (pieced_) {
        const std::string kept = WithoutDisplayBreaks(
            std::string_view(shown.constData(), static_cast<std::size_t>(shown.size())));
        text = QByteArray(kept.data(), static_cast<qsizetype>(kept.size()));
    }
    QMimeData* data = QsciScintilla::toMimeData(text, rectangular);
    if (encoding_ == EditorEncoding::Windows1252) {
        data->setText(FromWindows1252(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size()))));
    }
    return data;
}

long EditorControl::TextPosition(long shown) const {
    if (!pieced_) return shown;
    ScanPieces();
    return static_cast<long>(breaks_.TextPosition(static_cast<std::size_t>(shown)));
}

long EditorControl::SelectionStart() const {
    return TextPosition(SendScintilla(SCI_GETSELECTIONSTART));
}

long EditorControl::SelectionLength() const {
    return TextPosition(SendScintilla(SCI_GETSELECTIONEND)) - SelectionStart();
}

void EditorControl::SetSelectionStart(long position) {
    position = std::max(position, 0L);
    if (pieced_) {
        ScanPieces();
        position = static_cast<long>(breaks_.ShownAfter(static_cast<std::size_t>(position)));
    }
    SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(position));
    FitCaretBlink();
}

void EditorControl::SetSelectionLength(long length) {
    const long start = SendScintilla(SCI_GETSELECTIONSTART);
    long end = std::min(start + std::max(length, 0L), SendScintilla(SCI_GETLENGTH));
    if (pieced_) {
        // Ends before the breaks at its end, so that the selection shows no row it does not hold.
        ScanPieces();
        const std::size_t text_end = breaks_.TextPosition(static_cast<std::size_t>(start)) +
                                     static_cast<std::size_t>(std::max(length, 0L));
        end = std::max(
            start,
            std::min(static_cast<long>(breaks_.ShownBefore(std::min(text_end, text_.size()))),
                     SendScintilla(SCI_GETLENGTH)));
    }
    // Caret at the end, anchor at the start: SETSEL scrolls the caret into view.
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start), end);
    FitCaretBlink();
}

long EditorControl::FindText(std::string_view needle, long from, long* match_length) {
    if (encoding_ == EditorEncoding::Windows1252) {
        const auto ansi =
            ToWindows1252(QString::fromUtf8(needle.data(), static_cast<qsizetype>(needle.size())));
        if (match_length != nullptr) *match_length = 0;
        // A needle the code page cannot hold occurs nowhere in the text.
        if (!ansi) return -1;
        return FindCaseInsensitiveWindows1252(Text(), *ansi, from, match_length);
    }
    return FindCaseInsensitive(Text(), needle, from, match_length);
}

void EditorControl::SetBackgroundColour(const QColor& colour) {
    // Any style change throws every kept line layout away, and laying out a long line again
    // takes seconds: the window sets the same colour again after every load.
    if (colour == paper_) return;
    paper_ = colour;
    ApplyPaper();
}

void EditorControl::ResetDefaultCharFormat() {
    const QColor text = palette().color(QPalette::Active, QPalette::Text);
    SendScintilla(SCI_STYLERESETDEFAULT);
    SendScintilla(SCI_STYLESETFONT, static_cast<std::uintptr_t>(STYLE_DEFAULT), "MS Sans Serif");
    SendScintilla(SCI_STYLESETSIZE, static_cast<unsigned long>(STYLE_DEFAULT), 8L);
    SendScintilla(SCI_STYLESETBOLD, static_cast<unsigned long>(STYLE_DEFAULT), 0L);
    SendScintilla(SCI_STYLESETITALIC, static_cast<unsigned long>(STYLE_DEFAULT), 0L);
    SendScintilla(SCI_STYLESETUNDERLINE, static_cast<unsigned long>(STYLE_DEFAULT), 0L);
    SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(STYLE_DEFAULT), text);
    SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_DEFAULT), paper_);
    // Every style, the one all text is drawn in included, starts over from the default.
    SendScintilla(SCI_STYLECLEARALL);
    setColor(text);
    ApplyPaper();
}

void EditorControl::changeEvent(QEvent* event) {
    // QsciScintilla paints a disabled control in the palette's disabled colours; the window
    // chooses the colour of a disabled editor itself.
    QsciScintilla::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) {
        ApplyPaper();
    }
}

void EditorControl::ApplyPaper() {
    setPaper(paper_);
    SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_DEFAULT), paper_);
    SendScintilla(SCI_STYLESETBACK, 0UL, paper_);
}

}  // namespace tolvane
