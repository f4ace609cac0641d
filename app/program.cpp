#include "app/program.h"

#include <QApplication>

#include "drawn/form_font.h"
#include "os/desktop.h"

namespace tolvane {

Program::Fonts::Fonts() {
    InstallFormFont();
    // Qt does not find the user-interface font wine names, and the boxes and dialogs, which
    // take the application's, would fall back to a serif face.
    if (os::UnderWine()) QApplication::setFont(FormFont());
}

Program::Program(std::vector<std::string> arguments)
    : nembra_(std::move(arguments)), about_(&nembra_) {
    // Closing the main window asks first; the program ends when it says so, not when the last
    // window happens to go.
    QApplication::setQuitOnLastWindowClosed(false);
    nembra_.setAboutWindow(&about_);
}

void Program::Show() {
    nembra_.show();
    nembra_.activateWindow();
}

}  // namespace tolvane
