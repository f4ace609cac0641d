/*
 * Makes names and messages printable: NeedsQuotes decides whether a name needs quoting, and
 * Escaped writes tab, line feed, carriage return, backslash, double quote and other control bytes
 * as C escapes, leaving quote and backslash bare in messages and backslash bare on Windows.
 */
#include "cli/shown_name.h"

#include <cstdio>

namespace tolvane::cli {

namespace {

bool IsControl(unsigned char c) {
    // Control bytes are 0x00 to 0x1f and DEL; bytes from 0x80 up, UTF-8 included, are not.
    return c < 0x20 || c == 0x7f;
}

// On Windows `\` is the separator of every name and `"` is in none: names show as they are.
#ifdef _WIN32
constexpr bool kBackslashIsPlain = true;
#else
constexpr bool kBackslashIsPlain = false;
#endif

bool NeedsQuotes(const std::string& text) {
    for (const char c : text) {
        if (c == '\\' && kBackslashIsPlain) continue;
        if (IsControl(static_cast<unsigned char>(c)) || c == '\\' || c == '"') return true;
    }
    return false;
}

std::string Escaped(const std::string& text, bool quoted) {
    std::string shown;
    for (const char c : text) {
        if ((!quoted && (c == '\\' || c == '"')) || (kBackslashIsPlain && c == '\\')) {
            shown += c;
            continue;
        }
        switch (c) {
            case '\t':
                shown += "\\t";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\r':
                shown += "\\r";
                break;
            case '\\':
                shown += "\\\\";
                break;
            case '"':
                shown += "\\\"";
                break;
            default:
                if (IsControl(static_cast<unsigned char>(c))) {
                    char octal[8];
                    // Other control bytes become three octal digits, so ESC gives \033; the buffer
                    // holds the backslash, three digits and the terminator.
                    std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
                    shown += octal;
                } else {
                    shown += c;
                }
        }
    }
    return shown;
}

}  // namespace

std::string ShownName(const std::string& text) {
    // Example: the name a"b shows as "a\"b", while notes.txt shows unchanged.
    return NeedsQuotes(text) ? "\"" + Escaped(text, true) + "\"" : text;
}

std::string ShownMessage(const std::string& text) {
    return Escaped(text, false);
}

}  // namespace tolvane::cli
