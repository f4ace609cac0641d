#include "cli/asked_format.h"

namespace tolvane::cli {

FileFormat AskedFormat(const Options& options, const std::string& /*name*/) {
    return options.mode == Mode::PC ? FileFormat::PC : FileFormat::Unix;
}

const char* BreakName(FileFormat format) {
    return format == FileFormat::PC ? "CR LF" : "LF";
}

}  // namespace tolvane::cli
