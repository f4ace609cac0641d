// tolvane-convert: the editor's load and Save on the command line, for many files at once.
#include <cstdio>
#include <string>

#include "cli/options.h"
#include "cli/run.h"
#include "cli/shown_name.h"
#include "cli/stop_signal.h"
#include "document/error_text.h"
#include "document/paths.h"
#include "os/process.h"
#include "project/line_policy.h"

namespace tolvane::cli {

namespace {

const char kHelp[] =
    "Usage: tolvane-convert --unix [FILE | -n IN OUT | -r FOLDER]...\n"
    "       tolvane-convert --pc [FILE | -n IN OUT | -r FOLDER]...\n"
    "       tolvane-convert --configured [FILE | -n IN OUT | -r FOLDER]...\n"
    "       tolvane-convert --check [-l|-0] --unix|--pc|--configured [-r] FILE...\n"
    "       tolvane-convert --info [FILE...]\n"
    "Convert text files to Unix (LF) or PC (CR LF) line breaks the way the Tolvane editor\n"
    "loads and saves them, or count their line breaks.\n"
    "\n"
    "  --unix         convert each FILE to Unix line breaks (LF), ending with one LF\n"
    "  --pc           convert each FILE to PC line breaks (CR LF), ending as it does\n"
    "  --configured   convert each FILE to the line breaks its project asks for: the\n"
    "                 end_of_line of its .editorconfig (lf or crlf), else the eol\n"
    "                 attribute git gives it, ending with one line break where\n"
    "                 insert_final_newline is true, else as it does; a file neither\n"
    "                 covers, that git marks -text or binary, or that is binary, is\n"
    "                 left alone (not in the Windows build)\n"
    "  --info         print the line-break counts of each FILE, change nothing:\n"
    "                 CR LF, lone LF, lone CR, unix|pc, mixed|uniform, encoding,\n"
    "                 configured (lf, crlf or -, as --configured sees it), name\n"
    "                 (tab-separated; the name is last)\n"
    "  --check        with --unix, --pc or --configured: change nothing; print a line\n"
    "                 for each FILE they would rewrite, saying what it has, such as\n"
    "                 \"NAME: CR LF line breaks (want LF)\",\n"
    "                 \"NAME: mixed line breaks, 3 CR LF, 2 LF (want LF)\",\n"
    "                 \"NAME: LF line breaks, but none at the end (want LF)\"\n"
    "  -v, --verbose  tell on standard error what became of each FILE:\n"
    "                 \"converted to LF\", \"already LF, left untouched\",\n"
    "                 \"left alone: ...\" (--configured, saying why)\n"
    "  --no-backup    do not keep the old contents in FILE.bak\n"
    "  --force        convert binary files too, byte by byte\n"
    "  -k, --keep-date  the converted file keeps its modification time, FILE.bak\n"
    "                 the original's\n"
    "  -n, --new-file IN OUT  write the converted text of IN to OUT (OUT.bak keeps\n"
    "                 OUT's old contents); IN is not changed; may be repeated\n"
    "  -r, --recursive  a FOLDER stands for the files below it: in a git work tree\n"
    "                 those git has, elsewhere every regular file; never .git, never\n"
    "                 a link\n"
    "  -l, --names-only  with --check: print only the names of the files listed\n"
    "  -0, --null     with --check: print only the names, each ended by a NUL\n"
    "  -q, --quiet    no progress line\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Every CR LF, lone LF and lone CR is one line break; in a UTF-16 or UTF-32 file they\n"
    "are characters, and the file stays in its encoding. A binary file (an 8-bit one\n"
    "holding a NUL or a control byte text does not hold, or a damaged UTF-16 or UTF-32\n"
    "one) is skipped unless --force. A file already in the format asked for is left\n"
    "untouched, and an empty file stays empty. A converted file replaces the old one\n"
    "whole, after the old bytes are kept in FILE.bak. \"-\" as FILE reads standard input\n"
    "and writes standard output; --info with no FILE reads standard input.\n"
    "\n"
    "Exit status: 0 all done, 1 some FILE failed (the others are done) or was converted\n"
    "but may not survive a power cut, or, with --check, is not in the format, 2 usage\n"
    "error.\n";

int UsageFailure(const std::string& what) {
    std::fprintf(stderr,
                 "tolvane-convert: %s\nTry 'tolvane-convert --help' for more information.\n",
                 ShownMessage(what).c_str());
    return 2;
}

}  // namespace

}  // namespace tolvane::cli

int main(int argc, char** argv) {
    using namespace tolvane::cli;
    // Before anything opens a file: a file given the number of a closed standard stream would
    // receive what is meant for that stream.
    tolvane::os::ClosedStreams closed;
    if (const tolvane::os::Error err = tolvane::os::ReopenClosedStandardStreams(&closed)) {
        tolvane::os::WriteStandardError(
            "tolvane-convert: cannot open /dev/null: " + tolvane::SystemErrorText(err) + "\n");
        return 1;
    }
    Options options;
    try {
        options = ParseOptions(tolvane::os::CommandLineArgumentsExpanded(argc, argv));
    } catch (const UsageError& error) {
        return UsageFailure(error.what());
    }
    // A reader of "-" that goes away must not kill us between writing a file and renaming it.
    // Counting and checking change nothing, and end quietly as other filters do when their
    // reader leaves.
    if (options.mode != Mode::Info && !options.check) tolvane::os::IgnoreBrokenPipe();
    // A file-size limit then fails the write with EFBIG, told as a full disk, and the file and
    // its ".bak" stay as they were, instead of a silent death half-way through a batch.
    tolvane::os::IgnoreFileSizeLimit();
    CatchStopSignals();
    if ((options.help || options.version) && closed.output) return OutputClosed();
    if (options.help) {
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.version) {
        std::printf("tolvane-convert %s\n", TOLVANE_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Converting by a policy it cannot read would leave every file alone and call that success.
    if (options.mode == Mode::Configured && !tolvane::PolicyUnavailable().empty()) {
        return UsageFailure("--configured is not available: " + tolvane::PolicyUnavailable());
    }
    return Run(options, closed);
}
