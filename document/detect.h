#pragma once

#include <string>

#include "document/file_format.h"

namespace tolvane {

// PC as soon as one CR byte occurs anywhere in the file (one CR character in a UTF-16 or UTF-32
// file), else Unix. Ctrl-Z (0x1A) is an ordinary
// byte. Raises IoFailure when the file cannot be read.
FileFormat DetectFileFormat(const std::string& name);

}  // namespace tolvane
