/*
 * Turns the command-line mode and the project's line policy into the line breaks and ending a
 * conversion is to produce, and names a format for messages.
 */
#include "cli/asked_format.h"

namespace tolvane::cli {

std::optional<FileFormat> AskedFormat(const Options& options, const LinePolicy& policy) {
    switch (options.mode) {
        case Mode::Unix:
            return FileFormat::Unix;
        case Mode::PC:
            return FileFormat::PC;
        case Mode::Configured:
            return policy.format;
        case Mode::Info:
            break;
    }
    // Info, and any mode not listed above, yields none.
    return std::nullopt;
}

TextEnd AskedEnd(const Options& options, const LinePolicy& policy) {
    // An unset final_newline counts as false: the ending is kept.
    if (options.mode == Mode::Configured)
        return policy.final_newline.value_or(false) ? TextEnd::OneBreak : TextEnd::Kept;
    // Every mode but Unix, Info included, keeps the ending.
    return options.mode == Mode::Unix ? TextEnd::OneBreak : TextEnd::Kept;
}

const char* BreakName(FileFormat format) {
    return format == FileFormat::PC ? "CR LF" : "LF";
}

}  // namespace tolvane::cli
