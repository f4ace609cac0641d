#pragma once

#include <string>
#include <vector>

#include "editor_window/editor_window.h"
#include "help/about_window.h"

namespace tolvane {

// The two windows of a run, made and wired the way the program starts them: the main window
// first, then the About window its Help button shows.
class Program {
public:
    // `arguments` are the command-line arguments after the program's name.
    explicit Program(std::vector<std::string> arguments);
    void Show();

    TNembra& nembra() { return nembra_; }
    TAbout& about() { return about_; }

private:
    // Before any window measures a caption.
    struct Fonts {
        Fonts();
    } fonts_;
    TNembra nembra_;
    TAbout about_;
};

}  // namespace tolvane
