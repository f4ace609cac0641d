#include "cli/run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/asked_format.h"
#include "cli/batch.h"
#include "cli/check.h"
#include "cli/convert_file.h"
#include "cli/descriptor_share.h"
#include "cli/folder_files.h"
#include "cli/in_order.h"
#include "cli/outcome_of.h"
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
#include "document/leftovers.h"
#include "os/file.h"
#include "os/folder.h"
#include "os/process.h"
#include "project/line_policy.h"

namespace tolvane::cli {

namespace {

std::string InfoLine(const LineBreakCounts& breaks, const std::string& encoding,
                     const LinePolicy& policy, const std::string& name) {
    const bool pc = FormatOfBreaks(breaks) == FileFormat::PC;
    return std::to_string(breaks.crlf) + "\t" + std::to_string(breaks.lf) + "\t" +
           std::to_string(breaks.cr) + "\t" + (pc ? "pc" : "unix") + "\t" +
           (breaks.Mixed() ? "mixed" : "uniform") + "\t" + encoding + "\t" + PolicyColumn(policy) +
           "\t" + ShownName(name);
}

// What a file's conversion did, for --verbose.
std::string NoteOf(Conversion conversion, FileFormat format) {
    return conversion == Conversion::AlreadyInFormat
               ? std::string("already ") + BreakName(format) + ", left untouched"
               : std::string("converted to ") + BreakName(format);
}

// `read`: what a --check read of the file found before its policy was known; null where it was
// not read ahead, or its read failed (read again here, to fail as it does).
Outcome ProcessFile(const Options& options, const os::ClosedStreams& closed, std::size_t i,
                    const LinePolicy& policy, ByteCounter& bytes, bool batched,
                    LeftoverSweep& leftovers, bool backup_absent, const TextFacts* read) {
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
    return OutcomeOrFailure(name, [&]() -> Outcome {
        Outcome outcome;
        if (options.mode == Mode::Info) {
            const TextFacts info =
                standard_input ? InfoOfStandardInput(bytes) : InfoOfFile(name, bytes);
            outcome.line = InfoLine(info.breaks, info.encoding, policy, name);
            return outcome;
        }
        const bool configured = options.mode == Mode::Configured;
        if (configured && !policy.failure.empty()) return Failed(policy.failure);
        const std::optional<FileFormat> asked = AskedFormat(options, policy);
        if (!asked) {
            // Left alone, but a name that is no readable file fails as it would be converted.
            if (read == nullptr) (void)ByteReader(name);
            outcome.note = "left alone: " + policy.reason;
            return outcome;
        }
        const FileFormat format = *asked;
        const TextEnd end = AskedEnd(options, policy);
        // What the project has as no text is no failure of it: git leaves it alone too.
        const bool git_auto = configured && policy.git_auto;
        try {
            if (options.check && read != nullptr)
                return CheckFacts(name, *read, format, end, git_auto, options.force);
            if (options.check) return CheckFile(name, format, end, git_auto, options.force, bytes);
            if (standard_input) {
                if (closed.output) return Failed("standard output is closed");
                ConvertStandardInput(format, end, options.force, bytes);
                outcome.note = NoteOf(Conversion::Converted, format);
                return outcome;
            }
            ConversionRequest request = RequestFor(options, i, format, bytes);
            request.end = end;
            request.as_git_auto = git_auto;
            request.leftovers = &leftovers;
            request.backup_absent = backup_absent;
            // In a batch its group flushes it and puts it in place.
            if (batched) {
                outcome.staged = StageConversion(request, Durability::NoSync);
                outcome.note = NoteOf(outcome.staged->result(), format);
            } else {
                outcome.note = NoteOf(ConvertFile(request, outcome.warning), format);
            }
        } catch (const BinaryTextSkipped&) {
            if (!configured) throw;
            outcome.note = "left alone: binary";
        } catch (const GitBinaryLeftAlone&) {
            outcome.note = "left alone: git's text=auto takes it for binary";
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

// Where each file is flushed by itself (Windows), a worker spends most of its time waiting for the
// disk, and flushes from several workers overlap: on a 2-core machine, 10,000 small files took 16
// workers (or 8) a third to a half of the time they took 2, and 32 workers were slower again. More
// cores get two workers each. Where a group of files is brought to the disk by one flush of its
// file system, a worker waits for no disk while it stages a file, and more than four only wait for
// each other in the file system (the folder, the list of unnamed files), spinning: 10,000 files of
// 4 KB in one folder took 4 workers 0.95 s and 1.6 s of processor time, 16 workers 1.07 s and 2.5 s
// (8 cores). Only files not read yet since the start gain from more: 1.3 s against 1.6 s.
unsigned Workers() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (os::kFileSystemsFlushWhole) return std::max(2u, std::min(4u, cores));
    return std::max(16u, 2 * cores);
}

// Reading alone waits for no disk when the files are cached, as a check's files usually are, and
// workers then wait only for each other: 10,000 files of 4 KB took 16 workers ten times as long
// as 4, and 4 took a third of the time of one.
unsigned ReadingWorkers() {
    return std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
}

}  // namespace

// What goes to standard output alone, --info's counts, the help, the version, is lost when it
// was closed at start: no success.
int OutputClosed() {
    std::fprintf(stderr, "tolvane-convert: standard output is closed\n");
    return 1;
}

// -r: each folder given is replaced by the files below it, in place. A folder that cannot be
// read fails, and the rest is done.
bool ExpandFolders(Options& options) {
    std::vector<std::string> files, new_files, failures;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        if (options.files[i] == "-" || !IsFolder(options.files[i])) {
            files.push_back(options.files[i]);
            new_files.push_back(options.new_files[i]);
            continue;
        }
        for (std::string& name : FilesBelow(options.files[i], &failures)) {
            files.push_back(std::move(name));
            new_files.emplace_back();
        }
    }
    options.files = std::move(files);
    options.new_files = std::move(new_files);
    for (const std::string& failure : failures)
        std::fprintf(stderr, "tolvane-convert: %s\n", ShownMessage(failure).c_str());
    return failures.empty();
}

int Run(const Options& given, const os::ClosedStreams& closed) {
    if (given.mode == Mode::Info && closed.output) return OutputClosed();
    Options options = given;
    bool any_failed = options.recursive && !ExpandFolders(options);
    ByteCounter bytes{0};
    ProgressLine progress(!options.quiet);
    std::size_t done = 0;
    std::size_t not_started = 0;
    bool any_differs = false;  // --check found a file not in the format
    const std::size_t files = options.files.size();
    Schedule schedule;
    // Counting and checking hold no text and write nothing.
    const bool writes = options.mode != Mode::Info && !options.check;
    schedule.workers = writes ? Workers() : ReadingWorkers();
    schedule.budget = kBytesAtOnce;
    // Looked at once, where the overlaps are looked for: the groups and the budget ask for them
    // again and again.
    std::vector<std::uint64_t> sizes;
    std::vector<bool> backups_absent(files, false);
    if (writes)
        schedule.after =
            EarlierOverlaps(options.files, &options.new_files, &sizes, &backups_absent);
    schedule.weight = [&](std::size_t i) {
        return writes ? std::min(sizes[i], kBlocksOfAFile) : 0;
    };
    // Asked of the projects before any file is touched, so that git runs once per work tree; a new
    // file (-n) gets what the project it goes to asks for.
    std::vector<LinePolicy> policies(files);
    // A check's files are read meanwhile: what a read finds does not depend on what the project
    // asks, only what is made of it, which is decided in order as each file is told. A larger file
    // waits for its project's answer: one the project leaves alone (an image, a -text file) is
    // not read at all.
    const bool read_ahead = options.mode == Mode::Configured && options.check;
    constexpr std::uint64_t kReadAheadMost = 1 << 20;
    // Never changed once made, so that each worker may take a copy of its own.
    std::shared_future<std::vector<LinePolicy>> asked;
    if (options.mode == Mode::Configured || options.mode == Mode::Info) {
        std::vector<std::string> names = options.files;
        for (std::size_t i = 0; i < files && i < options.new_files.size(); ++i)
            if (!options.new_files[i].empty()) names[i] = options.new_files[i];
        if (read_ahead) {
            try {
                asked = std::async(std::launch::async, [names] {
                            return ConfiguredFormats(names);
                        }).share();
            } catch (const std::system_error&) {
                // No thread to be had: asked here, before any file is read.
                policies = ConfiguredFormats(names);
            }
        } else {
            policies = ConfiguredFormats(names);
        }
    }
    std::vector<std::optional<TextFacts>> read(read_ahead ? files : 0);
    std::vector<char> decided(read_ahead ? files : 0, 0);  // by its worker, once it was answered
    const auto policy_of = [&](std::size_t i) -> const LinePolicy& {
        if (!asked.valid()) return policies[i];
        const std::shared_future<std::vector<LinePolicy>> mine = asked;
        return mine.get()[i];
    };
    // Many files are written in groups, each group flushed at once; a single file keeps the
    // editor's order of steps. Where so few descriptors may be open that a group would be one file,
    // the files go one by one, each through the descriptor share: a staged file holds its
    // descriptors past its attempt, which the share cannot see.
    GroupLimits limits = AffordableGroupLimits();
    const bool batched = writes && files > 1 && limits.files > 1;
    DescriptorShare descriptors(FilesThatFit(os::OpenFileLimit(), schedule.workers));
    // Each folder is read once in the run for what killed saves left there.
    LeftoverSweep leftovers;
    const auto work = [&](std::size_t i) {
        return descriptors.Run([&] {
            if (!read_ahead) {
                return ProcessFile(options, closed, i, policies[i], bytes, batched, leftovers,
                                   backups_absent[i], nullptr);
            }
            // Standard input is read once its policy is known; a failed read is done again
            // then, so that it fails as it would have.
            const std::string& name = options.files[i];
            if (name == "-" || StopSignal() != 0) return Outcome{};
            bool larger = false;
            Outcome outcome = OutcomeOrFailure(name, [&] {
                read[i] = InfoOfFileUpTo(name, bytes, true, kReadAheadMost);
                larger = !read[i];
                return Outcome{};
            });
            if (!larger) return outcome;
            decided[i] = 1;
            // Whatever stopped the projects' answer fails the file, not the worker.
            return OutcomeOrFailure(name, [&] {
                return ProcessFile(options, closed, i, policy_of(i), bytes, batched, leftovers,
                                   backups_absent[i], nullptr);
            });
        });
    };
    const auto deliver = [&](std::size_t i, Outcome& outcome) {
        if (read_ahead && !decided[i]) {
            outcome = ProcessFile(options, closed, i, policy_of(i), bytes, batched, leftovers,
                                  backups_absent[i], read[i] ? &*read[i] : nullptr);
        }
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
            // The file written, which -n names second.
            const std::string& written =
                i < options.new_files.size() && !options.new_files[i].empty() ? options.new_files[i]
                                                                              : options.files[i];
            std::fflush(stdout);
            std::fprintf(stderr, "tolvane-convert: %s: %s\n", ShownName(written).c_str(),
                         ShownMessage(outcome.note).c_str());
        }
        any_differs = any_differs || outcome.differs;
        if (!outcome.warning.empty()) {
            // Saved, but a power cut may still take it back: not a success to a script.
            any_failed = true;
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
        } else if (options.names_only && outcome.differs) {
            // Bytes as they are for xargs -0; a line of its own otherwise, quoted where need be.
            if (options.null) {
                std::fwrite(options.files[i].data(), 1, options.files[i].size(), stdout);
                std::fputc('\0', stdout);
            } else {
                std::fprintf(stdout, "%s\n", ShownName(options.files[i]).c_str());
            }
        } else if (!outcome.line.empty()) {
            std::fprintf(stdout, "%s\n", outcome.line.c_str());
        }
        progress.Show(done, files, bytes);
    };
    const auto idle = [&] { progress.Show(done, files, bytes); };
    if (batched) {
        limits.size = [&](std::size_t i) { return sizes[i]; };
        const auto commit = [&](std::size_t i, Outcome& outcome, os::Error flushed) {
            const std::shared_ptr<StagedConversion> staged = outcome.staged;
            const std::string note = outcome.note;
            outcome = OutcomeOrFailure(options.files[i], [&] {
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

}  // namespace tolvane::cli
