// A whole process that does what Find Next needs from a file: load it into the editing control
// and search the text for NEEDLE regardless of case. scripts/bench times it against a whole
// `grep -i` process over the same file. Prints the match's position (-1: none).
//
// usage: search_bench FILE NEEDLE
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/editor_control.h"
#include "platform/editor_load.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE NEEDLE\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    tolvane::EditorControl editor;
    LoadIntoEditor(editor, argv[1]);
    std::printf("found %ld\n", editor.FindText(argv[2], 0));
    std::fflush(stdout);
    // The teardown of a large text is no part of a search.
    std::_Exit(0);
}
