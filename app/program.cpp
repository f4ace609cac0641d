#include "app/program.h"

#include <QApplication>

#include "drawn/form_font.h"

namespace tolvane {

Program::Fonts::Fonts() {
    InstallFormFont();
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
