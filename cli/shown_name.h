#pragma once

#include <string>

namespace tolvane::cli {

// `text` as it may go to a terminal or into a line a script splits on tabs and line breaks: as
// it is when it holds no control byte, backslash or double quote, else in double quotes with
// those bytes escaped as C does (\t, \n, \\, \", \033). Other bytes, UTF-8 included, pass.
std::string ShownName(const std::string& text);

// A message for the terminal: control bytes escaped as in ShownName, nothing quoted. Failure
// messages can carry a file's full path.
std::string ShownMessage(const std::string& text);

}  // namespace tolvane::cli
