/*
 * Shapes the error box's caption from the executable path and adds a final full stop to its
 * message text.
 */
#include "document/error_text.h"

#include <cctype>

namespace tolvane {

std::string ProgramTitle(const std::string& executable_path) {
    std::string name = executable_path;
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    // The loop starts at 1, so the first character keeps its case.
    for (std::size_t i = 1; i < name.size(); ++i) {
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    return name;
}

std::string WithFullStop(const std::string& message) {
    // Compared as unsigned, so any byte of 0x80 or above, such as a UTF-8 one, also gets a stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace tolvane
