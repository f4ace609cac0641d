#pragma once

#include <string>

#include "document/file_format.h"

namespace tolvane {

// PC as soon as one CR byte occurs anywhere in the file, else Unix. Ctrl-Z (0x1A) is an ordinary
// byte. Raises IoFailure when the file cannot be read.
FileFormat DetectFileFormat(const std::string& name);

}  // namespace tolvane
