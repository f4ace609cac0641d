#include <QApplication>

#include "editor_window/command_line.h"
#include "editor_window/editor_window.h"
#include "help/about_window.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Closing the main window asks first; the program ends when it says so, not when the last
    // window happens to go.
    QApplication::setQuitOnLastWindowClosed(false);
    tolvane::TNembra nembra(tolvane::ProgramArguments(argc, argv));
    tolvane::TAbout about(&nembra);
    nembra.setAboutWindow(&about);
    nembra.show();
    nembra.activateWindow();
    return QApplication::exec();
}
