// tolvane-convert: the editor's load and Save on the command line, for many files at once.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "cli/asked_format.h"
#include "cli/batch.h"
#include "cli/check.h"
#include "cli/convert_file.h"
#include "cli/descriptor_share.h"
#include "cli/in_order.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/same_files.h"
#include "cli/shown_name.h"
#include "cli/stop_signal.h"
#include "cli/stream.h"
#include "document/byte_file.h"
#include "document/convert_save.h"
#include "document/error_text.h"
#include "document/failure.h"
#include "document/file_text.h"
#include "document/save_types.h"
#include "os/file.h"
#include "os/process.h"
#include "project/line_policy.h"

namespace tolvane::cli {

namespace {

const char kHelp[] =
    "Usage: tolvane-convert --unix [FILE | -n IN OUT]...\n"
    "       tolvane-convert --pc [FILE | -n IN OUT]...\n"
    "       tolvane-convert --configured [FILE | -n IN OUT]...\n"
    "       tolvane-convert --check --unix|--pc|--configured FILE...\n"
    "       tolvane-convert --info [FILE...]\n"
    "Convert text files to Unix (LF) or PC (CR LF) line breaks the way the Tolvane editor\n"
    "loads and saves them, or count their line breaks.\n"
    "\n"
    "  --unix         convert each FILE to Unix line breaks (LF), ending with one LF\n"
    "  --pc           convert each FILE to PC line breaks (CR LF)\n"
    "  --configured   convert each FILE to the line breaks its project asks for: the\n"
    "                 end_of_line of its .editorconfig (lf or crlf), else the eol\n"
    "                 attribute git gives it; a file neither covers, or that git marks\n"
    "                 -text or binary, is left alone (not in the Windows build)\n"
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
    "  -q, --quiet    no progress line\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Every CR LF, lone LF and lone CR is one line break; in a UTF-16 or UTF-32 file they\n"
    "are characters, and the file stays in its encoding. A binary file (an 8-bit one\n"
    "holding a NUL or a control byte text does not hold, or a damaged UTF-16 or UTF-32\n"
    "one) is skipped unless --force. A file already in the format asked for is left\n"
    "untouched. A converted file replaces the old one whole, after the old bytes are kept\n"
    "in FILE.bak. \"-\" as FILE reads standard input and writes standard output; --info\n"
    "with no FILE reads standard input.\n"
    "\n"
    "Exit status: 0 all done, 1 some FILE failed (the others are done) or, with --check,\n"
    "is not in the format, 2 usage error.\n";

int UsageFailure(const std::string& what) {
    std::fprintf(stderr,
                 "tolvane-convert: %s\nTry 'tolvane-convert --help' for more information.\n",
                 ShownMessage(what).c_str());
    return 2;
}

std::string InfoLine(const LineBreakCounts& breaks, const std::string& encoding,
                     const LinePolicy& policy, const std::string& name) {
    const bool pc = FormatOfBreaks(breaks) == FileFormat::PC;
    return std::to_string(breaks.crlf) + "\t" + std::to_string(breaks.lf) + "\t" +
           std::to_string(breaks.cr) + "\t" + (pc ? "pc" : "unix") + "\t" +
           (breaks.Mixed() ? "mixed" : "uniform") + "\t" + encoding + "\t" + PolicyColumn(policy) +
           "\t" + ShownName(name);
}

Outcome Failed(const std::string& message) {
    Outcome outcome;
    outcome.failed = true;
    outcome.line = message;
    return outcome;
}

// The outcome of `step`, or the failure it raised, in one line.
Outcome Guarded(const std::string& name, const std::function<Outcome()>& step) {
    try {
        return step();
    } catch (...) {
        const Description failure = Describe(std::current_exception());
        std::string line = failure.after_name;
        if (failure.stopped && SaveStopped::WithoutBackupWouldSave(*failure.stopped)) {
            line += " (--no-backup converts it without one)";
        }
        Outcome outcome = Failed(line);
        // Another try may not meet a failure that was only a shortage of descriptors, where the
        // file was not touched. Standard input cannot be read twice.
        outcome.out_of_descriptors =
            failure.untouched && name != "-" && NoDescriptorLeft(failure.sys_errno);
        return outcome;
    }
}

// What a file's conversion did, for --verbose.
std::string NoteOf(Conversion conversion, FileFormat format) {
    return conversion == Conversion::AlreadyInFormat
               ? std::string("already ") + BreakName(format) + ", left untouched"
               : std::string("converted to ") + BreakName(format);
}

Outcome Process(const Options& options, const os::ClosedStreams& closed, std::size_t i,
                const LinePolicy& policy, ByteCounter& bytes, bool batched) {
    if (StopSignal() != 0) {
        Outcome outcome;
        outcome.not_started = true;
        return outcome;
    }
    const std::string& name = options.files[i];
    const bool standard_input = name == "-";
    // The program was started without the stream: it is /dev/null now, which would take the
    // text in silence or give none.
    if (standard_input && closed.input) return Failed("standard input is closed");
    return Guarded(name, [&]() -> Outcome {
        Outcome outcome;
        if (options.mode == Mode::Info) {
            const FileInfo info =
                standard_input ? InfoOfStandardInput(bytes) : InfoOfFile(name, bytes);
            outcome.line = InfoLine(info.breaks, info.encoding, policy, name);
            return outcome;
        }
        const std::optional<FileFormat> asked = AskedFormat(options, policy);
        if (!asked) {
            // Left alone, but a name that is no readable file fails as it would be converted.
            ByteReader readable(name);
            outcome.note = "left alone: " + policy.reason;
            return outcome;
        }
        const FileFormat format = *asked;
        if (options.check) return CheckFile(name, format, options.force, bytes);
        if (standard_input) {
            if (closed.output) return Failed("standard output is closed");
            ConvertStandardInput(format, options.force, bytes);
            outcome.note = NoteOf(Conversion::Converted, format);
            return outcome;
        }
        const std::string& new_file = i < options.new_files.size() ? options.new_files[i] : "";
        const ConversionRequest request = RequestFor(name, new_file, format, options.backup,
                                                     options.force, options.keep_date, bytes);
        // In a batch its group flushes it and puts it in place.
        if (batched) {
            outcome.staged = StageConversion(request, Durability::NoSync);
            outcome.note = NoteOf(outcome.staged->result(), format);
        } else {
            outcome.note = NoteOf(ConvertFile(request, outcome.warning), format);
        }
        return outcome;
    });
}

// A conversion holds a few blocks of its file at a time, read, converted and to be written,
// however large the file: about this much.
constexpr std::uint64_t kBlocksOfAFile = 6 << 20;
// The blocks of the files under way take this much together at most, however many workers wait:
// a few large files at once, and the process stays small.
constexpr std::uint64_t kBytesAtOnce = 24 << 20;

std::uint64_t SizeOf(const std::string& name) {
    os::FileInfo info;
    return name != "-" && os::InfoOfPath(name, true, &info) == 0 &&
                   info.type == os::FileType::Regular
               ? static_cast<std::uint64_t>(info.size)
               : 0;
}

// A worker spends most of its time waiting for the disk to flush its files and their folder, and
// flushes from several workers overlap: on a 2-core machine, 10,000 small files took 16 workers
// (or 8) a third to a half of the time they took 2, and 32 workers were slower again. More cores
// get two workers each.
unsigned Workers() {
    return std::max(16u, 2 * std::thread::hardware_concurrency());
}

// Reading alone waits for no disk when the files are cached, as a check's files usually are, and
// workers then wait only for each other: 10,000 files of 4 KB took 16 workers ten times as long
// as 4, and 4 took a third of the time of one.
unsigned ReadingWorkers() {
    return std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
}

// What goes to standard output alone, --info's counts, the help, the version, is lost when it
// was closed at start: no success.
int OutputClosed() {
    std::fprintf(stderr, "tolvane-convert: standard output is closed\n");
    return 1;
}

int Run(const Options& options, const os::ClosedStreams& closed) {
    if (options.mode == Mode::Info && closed.output) return OutputClosed();
    ByteCounter bytes{0};
    ProgressLine progress(!options.quiet);
    std::size_t done = 0;
    std::size_t not_started = 0;
    bool any_failed = false;
    bool any_differs = false;  // --check found a file not in the format
    const std::size_t files = options.files.size();
    Schedule schedule;
    // Counting and checking hold no text and write nothing.
    const bool writes = options.mode != Mode::Info && !options.check;
    schedule.workers = writes ? Workers() : ReadingWorkers();
    schedule.budget = kBytesAtOnce;
    schedule.weight = [&](std::size_t i) {
        return writes ? std::min(SizeOf(options.files[i]), kBlocksOfAFile) : 0;
    };
    if (writes) schedule.after = EarlierOverlaps(options.files, &options.new_files);
    // Asked of the projects before any file is touched, so that git runs once per folder; a new
    // file (-n) gets what the project it goes to asks for.
    std::vector<LinePolicy> policies(files);
    if (options.mode == Mode::Configured || options.mode == Mode::Info) {
        std::vector<std::string> names = options.files;
        for (std::size_t i = 0; i < files && i < options.new_files.size(); ++i)
            if (!options.new_files[i].empty()) names[i] = options.new_files[i];
        policies = ConfiguredFormats(names);
    }
    // Many files are written in groups, each group flushed at once; a single file keeps the
    // editor's order of steps. Where so few descriptors may be open that a group would be one file,
    // the files go one by one, each through the descriptor share: a staged file holds its
    // descriptors past its attempt, which the share cannot see.
    GroupLimits limits = AffordableGroupLimits();
    const bool batched = writes && files > 1 && limits.files > 1;
    DescriptorShare descriptors(schedule.workers);
    const auto work = [&](std::size_t i) {
        return descriptors.Run(
            [&] { return Process(options, closed, i, policies[i], bytes, batched); });
    };
    const auto deliver = [&](std::size_t i, Outcome& outcome) {
        ++done;
        if (outcome.not_started) {
            ++not_started;
            return;
        }
        const bool noted = options.verbose && !outcome.note.empty() && !outcome.failed;
        if (outcome.failed || !outcome.line.empty() || !outcome.warning.empty() || noted) {
            progress.Erase();
        }
        if (noted) {
            std::fflush(stdout);
            std::fprintf(stderr, "tolvane-convert: %s: %s\n", ShownName(options.files[i]).c_str(),
                         ShownMessage(outcome.note).c_str());
        }
        any_differs = any_differs || outcome.differs;
        if (!outcome.warning.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "tolvane-convert: %s: warning: %s\n",
                         ShownName(options.files[i]).c_str(),
                         ShownMessage(outcome.warning).c_str());
        }
        if (outcome.failed) {
            any_failed = true;
            std::fflush(stdout);
            std::fprintf(stderr, "tolvane-convert: %s: %s\n", ShownName(options.files[i]).c_str(),
                         ShownMessage(outcome.line).c_str());
        } else if (!outcome.line.empty()) {
            std::fprintf(stdout, "%s\n", outcome.line.c_str());
        }
        progress.Show(done, files, bytes);
    };
    const auto idle = [&] { progress.Show(done, files, bytes); };
    if (batched) {
        limits.size = [&](std::size_t i) { return SizeOf(options.files[i]); };
        const auto commit = [&](std::size_t i, Outcome& outcome, os::Error flushed) {
            const std::shared_ptr<StagedConversion> staged = outcome.staged;
            const std::string note = outcome.note;
            outcome = Guarded(options.files[i], [&] {
                Outcome done;
                done.staged = staged;
                done.note = note;
                if (flushed != 0) ThrowIoFailure(flushed, options.files[i]);
                done.warning = staged->Commit();
                return done;
            });
        };
        RunInGroups(files, schedule, limits, work, commit, deliver, idle);
    } else {
        RunInOrder(files, schedule, work, deliver, idle);
    }
    progress.Erase();
    if (const int signal = StopSignal()) {
        std::fflush(stdout);
        std::fprintf(stderr, "tolvane-convert: stopped; %zu of %zu files not started\n",
                     not_started, files);
        EndBy(signal);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tolvane-convert: standard output: %s\n",
                     SystemErrorText(errno).c_str());
        return 1;
    }
    return any_failed || any_differs ? 1 : 0;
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
        options = ParseOptions(tolvane::os::CommandLineArguments(argc, argv));
    } catch (const UsageError& error) {
        return UsageFailure(error.what());
    }
    // A reader of "-" that goes away must not kill us between writing a file and renaming it.
    // Counting and checking change nothing, and end quietly as other filters do when their
    // reader leaves.
    if (options.mode != Mode::Info && !options.check) tolvane::os::IgnoreBrokenPipe();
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
