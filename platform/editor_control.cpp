#include "platform/editor_control.h"

#include <QEvent>
#include <QFrame>
#include <QPalette>
#include <algorithm>

#include "document/io_failure.h"
#include "document/read_ahead.h"
#include "document/text_loader.h"
#include "platform/load_progress.h"
#include "platform/text_search.h"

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
    // A document without a style buffer: nothing is ever styled, and the buffer would double the
    // memory a large file takes. Code page and EOL mode belong to the document, so they follow.
    auto* document = reinterpret_cast<void*>(SendScintilla(
        SCI_CREATEDOCUMENT, 0UL,
        static_cast<long>(SC_DOCUMENTOPTION_STYLES_NONE | SC_DOCUMENTOPTION_TEXT_LARGE)));
    SendScintilla(SCI_SETDOCPOINTER, 0UL, document);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, document);

    SendScintilla(SCI_SETCODEPAGE, static_cast<long>(SC_CP_UTF8));
    SendScintilla(SCI_SETEOLMODE, static_cast<long>(SC_EOL_CRLF));
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1L);
    SendScintilla(SCI_SETWRAPMODE, static_cast<long>(SC_WRAP_NONE));
    SendScintilla(SCI_SETVIEWEOL, 0L);
    // Scintilla lays out a line whole, about a second per megabyte on these machines; by default
    // it keeps only the caret line's layout, so a click or an arrow key on a long line laid it
    // out again. Keeping the visible lines' layouts leaves only edits to pay for it.
    SendScintilla(SCI_SETLAYOUTCACHE, static_cast<long>(SC_CACHE_PAGE));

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

    setTabIndents(false);
    setIndentationsUseTabs(true);
    setAutoIndent(false);

    paper_ = colours.color(QPalette::Active, QPalette::Base);
    ResetDefaultCharFormat();

    connect(this, &QsciScintilla::textChanged, this, [this] {
        if (!quiet_) emit changed();
    });
}

namespace {

// Appends each converted block to the control, which has room for the whole text before the first.
class ControlSink : public TextSink {
public:
    ControlSink(EditorControl& control, LoadProgress* progress)
        : control_(control), progress_(progress) {}
    void Begin(std::uint64_t file_size) override {
        file_size_ = file_size;
        // Room for the CRs that LF lines gain: a file that outgrows it costs one reallocation.
        control_.SendScintilla(QsciScintillaBase::SCI_ALLOCATE,
                               static_cast<unsigned long>(file_size + file_size / 16 + 4096));
    }
    void Append(std::string_view text, std::uint64_t bytes_read) override {
        control_.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                               static_cast<unsigned long>(text.size()), text.data());
        if (progress_ != nullptr) progress_->Update(bytes_read, file_size_);
    }

private:
    EditorControl& control_;
    LoadProgress* progress_;
    std::uint64_t file_size_ = 0;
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

}  // namespace

LoadedText EditorControl::LoadFile(const std::string& name, LoadProgress* progress) {
    // The old text goes first: a file that cannot be opened leaves the control empty, like one
    // that fails halfway leaves what was read.
    QuietEdit quiet(*this, quiet_);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
    NoPaint no_paint(*viewport());
    ControlSink sink(*this, progress);
    try {
        return ReadEditorTextAhead(name, sink);
    } catch (const IoFailure& failure) {
        throw CannotOpenFile(name, failure.sys_errno());
    }
}

std::string_view EditorControl::Text() {
    const long length = SendScintilla(SCI_GETLENGTH);
    if (length <= 0) return {};
    const auto* text = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return std::string_view(text, static_cast<std::size_t>(length));
}

void EditorControl::ClearText() {
    QuietEdit quiet(*this, quiet_);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_SETSCROLLWIDTH, 1L);
}

long EditorControl::SelectionStart() const {
    return SendScintilla(SCI_GETSELECTIONSTART);
}

long EditorControl::SelectionLength() const {
    return SendScintilla(SCI_GETSELECTIONEND) - SendScintilla(SCI_GETSELECTIONSTART);
}

void EditorControl::SetSelectionStart(long position) {
    SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(std::max(position, 0L)));
}

void EditorControl::SetSelectionLength(long length) {
    const long start = SelectionStart();
    const long end = std::min(start + std::max(length, 0L), SendScintilla(SCI_GETLENGTH));
    // Caret at the end, anchor at the start: SETSEL scrolls the caret into view.
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start), end);
}

long EditorControl::FindText(std::string_view needle, long from, long* match_length) {
    return FindCaseInsensitive(Text(), needle, from, match_length);
}

void EditorControl::SetBackgroundColour(const QColor& colour) {
    paper_ = colour;
    ApplyPaper();
}

void EditorControl::ResetDefaultCharFormat() {
    const QColor text = palette().color(QPalette::Active, QPalette::Text);
    SendScintilla(SCI_STYLERESETDEFAULT);
    SendScintilla(SCI_STYLESETFONT, static_cast<unsigned long>(STYLE_DEFAULT), "MS Sans Serif");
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
