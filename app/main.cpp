#include <QApplication>
#include <csignal>

#include "editor_window/command_line.h"
#include "editor_window/editor_window.h"
#include "help/about_window.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A file-size limit then fails the write with EFBIG, which a save reports and survives,
    // instead of ending the program with the user's edit.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Read before the toolkit sees it: the user's one argument is a file name, whatever it says.
    std::vector<std::string> arguments = tolvane::ProgramArguments(argc, argv);
    tolvane::ToolkitCommandLine toolkit(argc, argv);
    QApplication application(toolkit.argc(), toolkit.argv());
    // Closing the main window asks first; the program ends when it says so, not when the last
    // window happens to go.
    QApplication::setQuitOnLastWindowClosed(false);
    tolvane::TNembra nembra(std::move(arguments));
    tolvane::TAbout about(&nembra);
    nembra.setAboutWindow(&about);
    nembra.show();
    nembra.activateWindow();
    return QApplication::exec();
}
