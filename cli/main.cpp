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

#include "cli/batch.h"
#include "cli/convert_file.h"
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
#include "document/file_text.h"
#include "document/io_failure.h"
#include "document/save_types.h"
#include "os/file.h"
#include "os/process.h"

namespace tolvane::cli {

namespace {

const char kHelp[] =
    "Usage: tolvane-convert --unix [FILE | -n IN OUT]...\n"
    "       tolvane-convert --pc [FILE | -n IN OUT]...\n"
    "       tolvane-convert --info [FILE...]\n"
    "Convert text files to Unix (LF) or PC (CR LF) line breaks the way the Tolvane editor\n"
    "loads and saves them, or count their line breaks.\n"
    "\n"
    "  --unix         convert each FILE to Unix line breaks (LF), ending with one LF\n"
    "  --pc           convert each FILE to PC line breaks (CR LF)\n"
    "  --info         print the line-break counts of each FILE, change nothing:\n"
    "                 CR LF, lone LF, lone CR, unix|pc, mixed|uniform, encoding, name\n"
    "                 (tab-separated)\n"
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
    "Exit status: 0 all done, 1 some FILE failed (the others are done), 2 usage error.\n";

int UsageFailure(const std::string& what) {
    std::fprintf(stderr,
                 "tolvane-convert: %s\nTry 'tolvane-convert --help' for more information.\n",
                 ShownMessage(what).c_str());
    return 2;
}

std::string InfoLine(const LineBreakCounts& breaks, const std::string& encoding,
                     const std::string& name) {
    const bool pc = FormatOfBreaks(breaks) == FileFormat::PC;
    return std::to_string(breaks.crlf) + "\t" + std::to_string(breaks.lf) + "\t" +
           std::to_string(breaks.cr) + "\t" + (pc ? "pc" : "unix") + "\t" +
           (breaks.Mixed() ? "mixed" : "uniform") + "\t" + encoding + "\t" + ShownName(name);
}

Outcome Failed(const std::string& message) {
    Outcome outcome;
    outcome.failed = true;
    outcome.line = message;
    return outcome;
}

// The outcome of `step`, or the failure it raised, in one line.
Outcome Guarded(const std::function<Outcome()>& step) {
    try {
        return step();
    } catch (const NotRegularFile&) {
        // Its message names the file again, which the line does already.
        return Failed("Not a regular file");
    } catch (const IoFailure& failure) {
        // One line per file: the detail, when there is one, follows on the same line.
        const std::string message = failure.what();
        return Failed(failure.detail().empty() ? message
                                               : WithFullStop(message) + " " + failure.detail());
    } catch (const EditorFileFailure& failure) {
        return Failed(failure.what());
    } catch (const BinarySkipped&) {
        return Failed(kBinarySkippedMessage);
    } catch (const SaveStopped& stopped) {
        const bool without = stopped.reason() == SaveStopped::Reason::BackupNameTooLong ||
                             stopped.reason() == SaveStopped::Reason::BackupFolderReadOnly;
        return Failed(stopped.what() +
                      std::string(without ? " (--no-backup converts it without one)" : ""));
    } catch (const std::bad_alloc&) {
        return Failed(SystemErrorText(ENOMEM));
    } catch (const std::exception& failure) {
        return Failed(failure.what());
    }
}

Outcome Process(const Options& options, std::size_t i, ByteCounter& bytes, bool batched) {
    if (StopSignal() != 0) {
        Outcome outcome;
        outcome.not_started = true;
        return outcome;
    }
    const std::string& name = options.files[i];
    const bool standard_input = name == "-";
    return Guarded([&]() -> Outcome {
        if (options.mode == Mode::Info) {
            Outcome outcome;
            const FileInfo info =
                standard_input ? InfoOfStandardInput(bytes) : InfoOfFile(name, bytes);
            outcome.line = InfoLine(info.breaks, info.encoding, name);
            return outcome;
        }
        const FileFormat format = options.mode == Mode::Unix ? FileFormat::Unix : FileFormat::PC;
        if (standard_input) {
            ConvertStandardInput(format, options.force, bytes);
        } else {
            Outcome outcome;
            const std::string& new_file = i < options.new_files.size() ? options.new_files[i] : "";
            const ConversionRequest request = RequestFor(name, new_file, format, options.backup,
                                                         options.force, options.keep_date, bytes);
            // In a batch its group flushes it and puts it in place.
            if (batched) {
                outcome.staged = StageConversion(request, Durability::NoSync);
            } else {
                ConvertFile(request, outcome.warning);
            }
            return outcome;
        }
        return {};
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

int Run(const Options& options) {
    ByteCounter bytes{0};
    ProgressLine progress(!options.quiet);
    std::size_t done = 0;
    std::size_t not_started = 0;
    bool any_failed = false;
    const std::size_t files = options.files.size();
    Schedule schedule;
    schedule.workers = Workers();
    schedule.budget = kBytesAtOnce;
    schedule.weight = [&](std::size_t i) {
        // Counting holds no text.
        return options.mode == Mode::Info ? 0 : std::min(SizeOf(options.files[i]), kBlocksOfAFile);
    };
    if (options.mode != Mode::Info)
        schedule.after = EarlierOverlaps(options.files, &options.new_files);
    // Many files are written in groups, each group flushed at once; a single file keeps the
    // editor's order of steps.
    const bool batched = options.mode != Mode::Info && files > 1;
    const auto work = [&](std::size_t i) { return Process(options, i, bytes, batched); };
    const auto deliver = [&](std::size_t i, Outcome& outcome) {
        ++done;
        if (outcome.not_started) {
            ++not_started;
            return;
        }
        if (outcome.failed || !outcome.line.empty() || !outcome.warning.empty()) {
            progress.Erase();
        }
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
        GroupLimits limits = AffordableGroupLimits();
        limits.size = [&](std::size_t i) { return SizeOf(options.files[i]); };
        const auto commit = [&](std::size_t i, Outcome& outcome, os::Error flushed) {
            const std::shared_ptr<StagedConversion> staged = outcome.staged;
            outcome = Guarded([&] {
                Outcome done;
                done.staged = staged;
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
    return any_failed ? 1 : 0;
}

}  // namespace

}  // namespace tolvane::cli

int main(int argc, char** argv) {
    using namespace tolvane::cli;
    Options options;
    try {
        options = ParseOptions(tolvane::os::CommandLineArguments(argc, argv));
    } catch (const UsageError& error) {
        return UsageFailure(error.what);
    }
    // A reader of "-" that goes away must not kill us between writing a file and renaming it.
    // Counting changes nothing, and ends quietly as other filters do when their reader leaves.
    if (options.mode != Mode::Info) tolvane::os::IgnoreBrokenPipe();
    CatchStopSignals();
    if (options.help) {
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.version) {
        std::printf("tolvane-convert %s\n", TOLVANE_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return Run(options);
}
