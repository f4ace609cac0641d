#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// Text for a Windows-1252 document, one byte a character; nothing when any character has no byte
// in the code page (it would have to be stored as something else).
std::optional<std::string> ToWindows1252(const QString& text);

QString FromWindows1252(std::string_view bytes);

// True when the Latin-1 bytes Qt would make of `text` are already its Windows-1252 bytes: plain
// ASCII and the letters from U+00A0 on, the bulk of what is typed.
bool SameInLatin1AndWindows1252(const QString& text);

}  // namespace tolvane
