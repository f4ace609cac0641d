/*
 * Builds the About dialog: read-only notes, a sunken frame along the foot, the program icon, and
 * OK and Online buttons. Every control is first placed at a fixed spot in a 297 by 373 layout.
 * resizeEvent then shifts the controls by however much the window has grown past that size. OK
 * closes the dialog as accepted. Online passes the configured web address to a replaceable opener,
 * which by default hands it to QDesktopServices.
 */
#include "help/about_window.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

#include "drawn/form_font.h"
#include "drawn/glyphs.h"
#include "help/about_settings.h"
#include "platform/general_handler.h"

namespace tolvane {
namespace {

// Lines 11 to 18 keep their trailing blanks and double spaces as the notes were first written.
QString MemoText() {
    const QStringList lines = {
        QStringLiteral("Tolvane: for windows and OS/2."),
        QStringLiteral("An editor for 'safe editing' of Unix text files"),
        QStringLiteral("on windows filesystems."),
        QString(),
        QStringLiteral("Version " TOLVANE_VERSION ": Released " TOLVANE_RELEASED "."),
        QString::fromUtf8(about_settings::kAuthor),
        QString::fromUtf8(about_settings::kWebUrl),
        QString(),
        QStringLiteral("Notes: "),
        QString(),
        QStringLiteral("1. A filesave will automatically create a  backup of the "),
        QStringLiteral("    original 'filename' called 'filename'.bak.  The file format"),
        QStringLiteral("    of the original file will be preserved in the '.bak' file."),
        QString(),
        QStringLiteral("2. A LF character will always be inserted at the end of "),
        QStringLiteral("    a saved file (whether new or modified) following unix "),
        QStringLiteral("    conventions.  The original backed-up file will not be "),
        QStringLiteral("    modified."),
        QString(),
        QStringLiteral("3. To delete files, right click in the open dialog window."),
        QString(),
        QStringLiteral("4. To convert between file formats, use the check buttons."),
        QString(),
        QStringLiteral("5. The program accepts single parameter filenames on startup"),
        QString(),
        QStringLiteral("Report bugs to ") + QString::fromUtf8(about_settings::kEmail),
        QStringLiteral("Unix is a trademark of the appropriate parties"),
    };
    // Each empty QString entry becomes a blank line. The joined text has no newline after its last
    // line.
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// The opener gets its default here, so Online works even if SetUrlOpener is never called.
TAbout::TAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      open_url_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About Nembra"));
    setWindowIcon(ProgramIcon());
    // While the dialog is shown, input to every other window of the application is blocked.
    setWindowModality(Qt::ApplicationModal);
    setFont(FormFont());
    // A sizeable border: the notes grow with the window, the button row keeps to its foot, and
    // the designed size is the smallest.
    setMinimumSize(297, 373);
    resize(297, 373);

    // Made first so that it lies beneath the buttons it frames.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(0, 336, 297, 37);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 0, 297, 333);
    Memo1->setPlainText(MemoText());
    Memo1->setReadOnly(true);
    // Read-only alone allows selecting with the mouse only; copying from the keyboard needs more.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setTabChangesFocus(true);
    Memo1->setFocusPolicy(Qt::StrongFocus);

    Helppic = new QLabel(this);
    Helppic->setObjectName(QStringLiteral("Helppic"));
    Helppic->setGeometry(136, 340, 29, 29);
    // Asking for 32 by 32 at the screen's pixel ratio keeps the icon sharp on high-DPI screens;
    // scaled contents then fit it to the 29 by 29 label.
    Helppic->setPixmap(ProgramIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
    Helppic->setScaledContents(true);

    BitBtn1 = new QPushButton(GlyphIcon(Glyph::Ok), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(208, 340, 85, 29);
    BitBtn1->setIconSize(GlyphSize(Glyph::Ok));
    // As the default button, OK is clicked by Enter.
    BitBtn1->setDefault(true);

    BitBtn2 = new QPushButton(GlyphIcon(Glyph::Online), QStringLiteral("Online"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(4, 340, 85, 29);
    BitBtn2->setIconSize(GlyphSize(Glyph::Online));

    // Tab therefore cycles notes, OK, Online. Because the notes pass Tab on as a focus change, Tab
    // leaves the notes instead of inserting a tab character.
    setTabOrder(Memo1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, GeneralHandler(this, [this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, GeneralHandler(this, [this] { BitBtn2Click(); }));
}

void TAbout::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Example: at 397 by 473, grown and foot are both 100. The notes become 397 by 433, the frame
    // moves to y 436, the icon to x 186 (it moves half the growth, so it stays centred), OK to x
    // 308, and Online stays at x 4.
    const int grown = width() - 297;
    const int foot = height() - 373;
    Memo1->setGeometry(0, 0, width(), 333 + foot);
    Bevel1->setGeometry(0, 336 + foot, width(), 37);
    Helppic->move(136 + grown / 2, 340 + foot);
    BitBtn1->move(208 + grown, 340 + foot);
    BitBtn2->move(4, 340 + foot);
}

// Replaces the default opener, so from then on Online calls only the given function.
void TAbout::SetUrlOpener(UrlOpener opener) {
    open_url_ = std::move(opener);
}

// Every showing starts afresh at the designed place with the notes in focus, wherever the user
// moved the window or the focus last time.
void TAbout::setVisible(bool visible) {
    // The move comes before the base call, so the window first appears at the designed place.
    // Focus is set after it, once the notes are visible.
    if (visible) move(220, 34);
    QDialog::setVisible(visible);
    if (visible) Memo1->setFocus(Qt::OtherFocusReason);
}

void TAbout::BitBtn1Click() {
    accept();
}

void TAbout::BitBtn2Click() {
    open_url_(QUrl(QString::fromUtf8(about_settings::kWebUrl)));
}

}  // namespace tolvane
