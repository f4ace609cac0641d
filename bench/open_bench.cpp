// A load of 100 MB into the EditorControl (LoadIntoEditor) against one append of the converted
// text with the same settings, and against one SCI_APPENDTEXT of the raw bytes into a default
// control (undo and styles on), interleaved, medians. Each measurement runs in a child process of
// its own, so that one peak of resident memory never hides in another.
#include <Qsci/qsciscintilla.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/bench_util.h"
#include "document/editor_text.h"
#include "platform/editor_control.h"
#include "platform/editor_load.h"

using namespace tolvane;
using namespace tolvane::bench;

namespace {

struct Measure {
    double seconds = 0;
    long peak_growth_kb = 0;  // resident peak during the work, beyond the resident size before it
};

std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs in the child: the Qt application exists only there.
Measure RunOnce(const std::string& mode, const std::string& file) {
    int argc = 1;
    char name[] = "open_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Measure m;
    if (mode == "load") {
        EditorControl editor;
        const long before = StatusKb("VmRSS");
        ResetPeak();
        m.seconds = Seconds([&] { LoadIntoEditor(editor, file); });
        m.peak_growth_kb = StatusKb("VmHWM") - before;
        if (editor.Text().size() <= 0) std::fprintf(stderr, "nothing loaded\n");
    } else if (mode == "prepared") {
        // The same control and settings as LoadFile's, the converted text already in memory: what
        // reading and converting in blocks costs on top of the append itself.
        const std::string text = FileBytesToEditorText(ReadAll(file));
        EditorControl editor;
        const long before = StatusKb("VmRSS");
        ResetPeak();
        m.seconds = Seconds([&] {
            editor.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0L);
            editor.SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
            editor.SendScintilla(QsciScintillaBase::SCI_ALLOCATE,
                                 static_cast<unsigned long>(text.size() + 4096));
            editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                                 static_cast<unsigned long>(text.size()), text.data());
        });
        m.peak_growth_kb = StatusKb("VmHWM") - before;
    } else {
        // The raw append gets the bytes already in memory; they count as part of "before".
        const std::string bytes = ReadAll(file);
        QsciScintilla editor;
        const long before = StatusKb("VmRSS");
        ResetPeak();
        m.seconds = Seconds([&] {
            editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                                 static_cast<unsigned long>(bytes.size()), bytes.data());
        });
        m.peak_growth_kb = StatusKb("VmHWM") - before;
    }
    return m;
}

Measure InChild(const std::string& mode, const std::string& file) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const Measure m = RunOnce(mode, file);
        if (::write(channel[1], &m, sizeof m) != sizeof m) _exit(1);
        _exit(0);
    }
    ::close(channel[1]);
    Measure m;
    if (::read(channel[0], &m, sizeof m) != sizeof m)
        std::fprintf(stderr, "%s failed\n", mode.c_str());
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return m;
}

std::string PeakText(long kb, std::size_t file_size) {
    char text[64];
    std::snprintf(text, sizeof text, "+%.0f MiB = %.2fx the file", kb / 1024.0,
                  kb * 1024.0 / static_cast<double>(file_size));
    return text;
}

}  // namespace

int main() {
    const std::string dir = Folder();
    const std::string file = dir + "/open.txt";
    WriteFile(file, GeneratedText(kBenchBytes, "\n"));

    // Each child's peak beyond what it held before; the median of the runs.
    std::vector<double> peaks[3];
    const char* modes[] = {"load", "prepared", "raw"};
    std::vector<std::function<double()>> works;
    for (int i = 0; i < 3; ++i) {
        works.push_back([&, i] {
            const Measure m = InChild(modes[i], file);
            peaks[i].push_back(static_cast<double>(m.peak_growth_kb));
            return m.seconds;
        });
    }
    const Interleaved runs = RunInterleaved(5, works);
    const long load_peak = static_cast<long>(Median(peaks[0]));
    const std::string size = std::to_string(kBenchBytes >> 20) + " MB";
    Row("LoadIntoEditor, LF lines (in process)", size, runs.seconds[0],
        "one append of the converted text, LoadFile's settings", runs.seconds[1],
        runs.ratio_to_first[1].median, PeakText(load_peak, kBenchBytes));
    Row("LoadIntoEditor, LF lines (in process)", size, runs.seconds[0],
        "one append of the file into a default control", runs.seconds[2],
        runs.ratio_to_first[2].median,
        "default: " + PeakText(static_cast<long>(Median(peaks[2])), kBenchBytes));
    std::remove(file.c_str());
    return 0;
}
