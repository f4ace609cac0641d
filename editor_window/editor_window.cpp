#include "editor_window/editor_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "document/load_text.h"
#include "document/paths.h"
#include "drawn/form_font.h"
#include "drawn/glyphs.h"
#include "editor_window/find_dialog.h"
#include "platform/dialogs.h"
#include "platform/editor_control.h"
#include "platform/general_handler.h"

namespace tolvane {

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, Glyph glyph,
                        const QRect& geometry) {
    auto* button = new QPushButton(GlyphIcon(glyph), caption, parent);
    button->setObjectName(name);
    button->setIconSize(GlyphSize(glyph));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

QFrame* MakeBevel(QWidget* parent, const char* name, const QRect& geometry) {
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(name);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    bevel->setGeometry(geometry);
    bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
    return bevel;
}

}  // namespace

TNembra::TNembra(std::vector<std::string> arguments, QWidget* parent)
    : QWidget(parent), command_line_arguments_(std::move(arguments)) {
    setObjectName("Nembra");
    setWindowIcon(ProgramIcon());
    setFont(FormFont());
    // A maximise box on a fixed-size window: maximising leaves it at its size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // The form's left and top place the window's frame, so that a window manager's title bar
    // stays on the screen; the client area keeps the form's size.
    setFixedSize(729, 493);
    move(3, 3);
    BuildControls();
    ConnectHandlers();
    ConnectShortcuts();
    ConnectZoomKeys();
    setAcceptDrops(true);
    Editor->viewport()->installEventFilter(this);
}

TNembra::~TNembra() {
    // The find dialog reports its own closing; by then there is no window left to tell.
    FindDialog1->disconnect(this);
}

void TNembra::BuildControls() {
    // Frames first, so that the controls they surround are stacked above them.
    Bevel1 = MakeBevel(this, "Bevel1", QRect(304, 412, 277, 81));
    Bevel2 = MakeBevel(this, "Bevel2", QRect(20, 416, 69, 69));
    Bevel3 = MakeBevel(this, "Bevel3", QRect(204, 424, 97, 57));

    open_button = MakeButton(this, "open_button", "Open", Glyph::Retry, QRect(484, 420, 77, 29));
    save_button = MakeButton(this, "save_button", "Save", Glyph::Ok, QRect(404, 420, 73, 29));
    close_button =
        MakeButton(this, "close_button", "Close File", Glyph::Door, QRect(484, 456, 77, 29));
    about_button = MakeButton(this, "about_button", "Help", Glyph::Help, QRect(108, 428, 77, 49));
    Exit_button = MakeButton(this, "Exit_button", "Exit", Glyph::Abort, QRect(616, 428, 81, 49));
    saveas_button =
        MakeButton(this, "saveas_button", "Save as", Glyph::All, QRect(404, 456, 73, 29));
    new_button = MakeButton(this, "new_button", "New File", Glyph::Ignore, QRect(324, 420, 73, 29));

    Editor = new EditorControl(this);
    Editor->setObjectName("Editor");
    Editor->setGeometry(0, 0, 729, 409);

    sfwd = MakeButton(this, "sfwd", "Search", Glyph::Help, QRect(324, 456, 73, 29));

    Unix_format = new QRadioButton("Unix Format", this);
    Unix_format->setObjectName("Unix_format");
    Unix_format->setGeometry(208, 432, 85, 17);
    PC_format = new QRadioButton("PC Format", this);
    PC_format->setObjectName("PC_format");
    PC_format->setGeometry(208, 456, 85, 17);
    format_buttons_ = new QButtonGroup(this);
    format_buttons_->setExclusive(true);
    format_buttons_->addButton(Unix_format);
    format_buttons_->addButton(PC_format);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(28, 424, 53, 53);
    Image1->setPixmap(Logo(qMax<qreal>(1, devicePixelRatioF())));
    Image1->setScaledContents(true);

    FindDialog1 = new FindDialog(this);

    outside_watcher_ = new QFileSystemWatcher(this);
    outside_settle_ = new QTimer(this);
    outside_settle_->setSingleShot(true);

    // Enter on a control that does not take it itself clicks Save (see keyPressEvent).
    save_button->setDefault(true);

    ShowDocument(state_);

    QWidget* order[] = {open_button, save_button,   close_button, about_button,
                        Exit_button, saveas_button, new_button,   Editor,
                        sfwd,        Unix_format,   PC_format};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    for (QWidget* control : order) {
        if (control != Editor) control->setFocusPolicy(Qt::StrongFocus);
    }
    open_button->setFocus();
}

void TNembra::ConnectHandlers() {
    const auto click = [this](QPushButton* button, void (TNembra::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                GeneralHandler(this, [this, handler] { (this->*handler)(); }));
    };
    click(open_button, &TNembra::open_buttonClick);
    click(save_button, &TNembra::save_buttonClick);
    click(close_button, &TNembra::close_buttonClick);
    click(about_button, &TNembra::about_buttonClick);
    click(Exit_button, &TNembra::Exit_buttonClick);
    click(saveas_button, &TNembra::saveas_buttonClick);
    click(new_button, &TNembra::new_buttonClick);
    click(sfwd, &TNembra::sfwdClick);
    connect(Editor, &EditorControl::changed, this,
            GeneralHandler(this, [this] { EditorChange(); }));
    // A format handler runs when the user checks its button, and not when an already checked
    // button is clicked again; ShowDocument checks them without a word.
    connect(Unix_format, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) GeneralHandler(this, [this] { Unix_formatClick(); })();
    });
    connect(PC_format, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) GeneralHandler(this, [this] { PC_formatClick(); })();
    });
    connect(FindDialog1, &FindDialog::findNext, this,
            GeneralHandler(this, [this] { FindDialog1Find(); }));
    connect(FindDialog1, &FindDialog::closed, this,
            GeneralHandler(this, [this] { FindDialog1Close(); }));
    connect(outside_settle_, &QTimer::timeout, this,
            GeneralHandler(this, [this] { CheckOutsideChange(); }));
    connect(outside_watcher_, &QFileSystemWatcher::fileChanged, this,
            [this] { LookForOutsideChange(); });
    connect(outside_watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this] { LookForOutsideChange(); });
}

bool TNembra::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Start-up work waits for the window's first activation: a window started minimised
    // loads its file when the user first restores it.
    if (event->type() == QEvent::WindowActivate && !started_) {
        started_ = true;
        GeneralHandler(this, [this] { FormActivate(); })();
    } else if (event->type() == QEvent::WindowActivate) {
        LookForOutsideChange();
    }
    return handled;
}

void TNembra::FormActivate() {
    ShowDocument(state_);
    repaint();
    if (command_line_arguments_.size() != 1) return;
    SetDocumentFileName(command_line_arguments_.front());
    // A file named at start-up that cannot be read is passed over in silence.
    if (!OpensToRead(state_.file_path)) return;
    LoadDocument();
}

bool TNembra::eventFilter(QObject* watched, QEvent* event) {
    // The editor would take a dragged file for text and insert its name.
    if (watched == Editor->viewport() && TakeFileDrag(event)) return true;
    if (watched == Editor && CommandKeyTypesNothing(event)) return true;
    return QWidget::eventFilter(watched, event);
}

void TNembra::closeEvent(QCloseEvent* event) {
    if (DocumentOpen() && dialogs::Confirm(this) != dialogs::Answer::Yes) {
        event->ignore();
        return;
    }
    event->accept();
    // The find dialog may still be showing; the program ends with its main window.
    QCoreApplication::exit(0);
}

void TNembra::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The maximise box of a fixed-size form does nothing; a window manager that maximises it
    // anyway is undone, so that the controls keep their places.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
        setWindowState(windowState() & ~Qt::WindowMaximized);
    }
}

void TNembra::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            if (button->isEnabled()) button->click();
        } else if (state_.saveable()) {
            save_button->click();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void TNembra::about_buttonClick() {
    if (about_window_ != nullptr) about_window_->exec();
}

void TNembra::SetDocumentFileName(const std::string& name) {
    // Not shown: until a load is whole the window still names what it had.
    state_.file_name = name;
    state_.file_path = FullPath(name);
}

}  // namespace tolvane
