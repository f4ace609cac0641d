#pragma once

#include <string>

#include "cli/options.h"
#include "document/file_format.h"

namespace tolvane::cli {

// The line breaks `name` is to have, as the command line asks: the one place that says so, for
// converting and checking alike. Not for --info.
FileFormat AskedFormat(const Options& options, const std::string& name);

// "LF" or "CR LF", as the messages name a format.
const char* BreakName(FileFormat format);

}  // namespace tolvane::cli
