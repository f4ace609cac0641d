#pragma once

#include <string>

namespace tolvane {

// The error box's caption: the executable's file name without its folder, cut before its first
// ".", first character as it is and the rest in lower case ("/opt/MYEDIT.EXE" gives "Myedit").
std::string ProgramTitle(const std::string& executable_path);

// The error box's text: a full stop is appended when the message is not empty and its last byte
// sorts above "." (letters and digits get one; ".", " ", ")" and "!" do not).
std::string WithFullStop(const std::string& message);

}  // namespace tolvane
