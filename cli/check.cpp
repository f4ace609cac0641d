/*
 * Answers --check for one file. CheckFile gathers the file's text facts from standard input or
 * from the file, and CheckFacts decides from them whether a rewrite would happen, using the same
 * SaveWouldChange test the conversion uses. CheckFinding words the line shown when it would.
 */
#include "cli/check.h"

#include <vector>

#include "cli/asked_format.h"
#include "cli/shown_name.h"
#include "cli/stream.h"
#include "document/file_text.h"

namespace tolvane::cli {

// Collects the break kinds present, in the fixed order CR LF, LF, lone CR; for example 3 CR LF and
// 2 LF give "mixed line breaks, 3 CR LF, 2 LF (want LF)".
std::string CheckFinding(const LineBreakCounts& breaks, bool ends_with_break, FileFormat want) {
    std::vector<std::pair<std::uint64_t, const char*>> kinds;
    for (const auto& [count, kind] : {std::pair<std::uint64_t, const char*>{breaks.crlf, "CR LF"},
                                      {breaks.lf, "LF"},
                                      {breaks.cr, "lone CR"}}) {
        if (count != 0) kinds.emplace_back(count, kind);
    }
    std::string found;
    if (kinds.size() > 1) {
        found = "mixed line breaks";
        for (const auto& [count, kind] : kinds) found += ", " + std::to_string(count) + " " + kind;
    } else if (kinds.empty()) {
        // With no break of any kind counted, the finding names only the missing final break.
        found = "no line break at the end";
    } else {
        found = std::string(kinds.front().second) + " line breaks";
        // Only this is amiss where every break is of the kind wanted.
        const std::uint64_t wanted = want == FileFormat::Unix ? breaks.lf : breaks.crlf;
        if (wanted != 0 && !ends_with_break) found += ", but none at the end";
    }
    return found + " (want " + BreakName(want) + ")";
}

Outcome CheckFile(const std::string& name, FileFormat want, TextEnd end, bool git_auto, bool force,
                  ByteCounter& bytes) {
    const TextFacts info =
        name == "-" ? InfoOfStandardInput(bytes) : InfoOfFile(name, bytes, git_auto);
    return CheckFacts(name, info, want, end, git_auto, force);
}

Outcome CheckFacts(const std::string& name, const TextFacts& info, FileFormat want, TextEnd end,
                   bool git_auto, bool force) {
    // This is tested before the binary check, so with git_auto a file git counts as binary raises
    // GitBinaryLeftAlone even under force.
    if (git_auto && info.git_binary) throw GitBinaryLeftAlone{};
    // What --info calls binary is what the conversion skips: a byte text does not hold in an
    // 8-bit file, or a wider one that does not decode.
    if (!force && info.encoding == "binary") throw BinaryTextSkipped();
    Outcome outcome;
    if (SaveWouldChange(want, end, info.breaks, info.empty, info.last)) {
        outcome.differs = true;
        // Only a last byte of '\n' counts as ending with a break, for CR LF and LF files alike.
        outcome.line = ShownName(name) + ": " + CheckFinding(info.breaks, info.last == '\n', want);
    } else {
        outcome.note = std::string("already ") + BreakName(want);
    }
    return outcome;
}

}  // namespace tolvane::cli
