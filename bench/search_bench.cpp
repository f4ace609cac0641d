// Find Next over 100 MB of editor text that holds no match, against `grep -i -c` over the same
// bytes. The needles are the hard kind: most of them begin like something on every line.

#include <QApplication>
#include <cstdio>
#include <string>

#include "bench/bench_util.h"
#include "platform/editor_control.h"

using namespace tolvane;
using namespace tolvane::bench;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string dir = Folder();

    const std::string file = dir + "/search.txt";
    WriteFile(file, GeneratedText(kBenchBytes, "\n"));
    EditorControl editor;
    editor.LoadFile(file);
    // grep reads what FindText reads: the editor's text, CR LF line breaks and all.
    const std::string text_file = dir + "/search_text.txt";
    WriteFile(text_file, std::string(editor.Text()));

    const char* needles[] = {"lazy cat", "xyzzy", "\xc3\x89T\xc3\x89S", "QUICK BROWN FOX JUMPED"};
    for (const char* needle : needles) {
        long found = 0;
        const double ours = BestSeconds(5, [&] { found = editor.FindText(needle, 0); });
        if (found != -1) std::fprintf(stderr, "\"%s\" was found at %ld\n", needle, found);
        const std::string grep = "LC_ALL=C.UTF-8 grep -i -c '" + std::string(needle) + "' '" +
                                 text_file + "' > /dev/null || true";
        ShellSeconds(1, grep);
        const double anchor = ShellSeconds(5, grep);
        Row(std::string("FindText \"") + needle + "\", no match", kBenchMegabytes, ours, "grep -i -c", anchor,
            std::to_string(static_cast<int>(kBenchMegabytes / ours)) + " MB/s");
    }
    return 0;
}
