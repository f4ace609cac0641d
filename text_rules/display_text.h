#pragma once

#include <QString>
#include <string_view>

namespace tolvane {

// Bytes as the user is shown them: valid UTF-8 as its characters, every byte that is not part of
// one, and every control character, as \xHH. File names are bytes the file system took as given;
// only what is shown is converted, so a name no QString can hold still reads unambiguously, and
// a line break in a name cannot fake a line of a message.
QString DisplayText(std::string_view bytes);

struct Description;
// A failure's lines, each shown as above: only the line breaks between them are real.
QString FailureText(const Description& failure);

}  // namespace tolvane
