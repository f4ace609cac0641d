#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "document/file_format.h"
#include "project/line_policy.h"

namespace tolvane::cli {

// The line breaks a file is to have, as the command line asks (with --configured, as `policy`,
// the file's project, says): the one place that says so, for converting and checking alike.
// None when the file is to be left alone. Not for --info.
std::optional<FileFormat> AskedFormat(const Options& options, const LinePolicy& policy);

// How the converted file is to end: with --unix with one LF, with --pc as it does, with
// --configured as insert_final_newline says (true: with one line break; else as it does). An
// empty file stays empty in every mode: it has no line to end.
TextEnd AskedEnd(const Options& options, const LinePolicy& policy);

// "LF" or "CR LF", as the messages name a format.
const char* BreakName(FileFormat format);

}  // namespace tolvane::cli
