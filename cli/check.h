#pragma once

#include <string>

#include "cli/convert_file.h"
#include "cli/in_order.h"
#include "document/file_format.h"

namespace tolvane::cli {

// --check of `name` ("-": standard input): whether converting it to `want` would rewrite it,
// decided as the conversion decides it, with nothing written. When it would, the outcome
// `differs` and its line says what the file has ("a.txt: CR LF line breaks (want LF)");
// otherwise its note says it is already so. Raises as InfoOfFile does, BinaryTextSkipped for a
// binary file unless `force`, and with `git_auto` GitBinaryLeftAlone for one git's text=auto
// would leave alone.
Outcome CheckFile(const std::string& name, FileFormat want, TextEnd end, bool git_auto, bool force,
                  ByteCounter& bytes);
// The same for a file whose facts were read already (by InfoOfFile with git_auto, so that its
// git_binary is known whatever was asked).
Outcome CheckFacts(const std::string& name, const TextFacts& info, FileFormat want, TextEnd end,
                   bool git_auto, bool force);

// What the line says after the name: the kind of line breaks of a file that `want` would
// change, with their counts when they are mixed, or that its last line has no break.
std::string CheckFinding(const LineBreakCounts& breaks, bool ends_with_break, FileFormat want);

}  // namespace tolvane::cli
