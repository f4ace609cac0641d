/*
 * Converts text between QString and one-byte-per-character Windows-1252 through the code page's
 * lookup functions. It also tests whether Latin-1 bytes of a text already equal its Windows-1252
 * bytes.
 */
#include "text_rules/ansi_input.h"

#include <QList>

#include "document/windows1252.h"

namespace tolvane {

std::optional<std::string> ToWindows1252(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    // Going through code points makes a character beyond the BMP one lookup, not two surrogate
    // halves.
    for (const char32_t character : text.toUcs4()) {
        const auto byte = UnicodeToWindows1252(character);
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

QString FromWindows1252(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes) {
        const char32_t character = Windows1252ToUnicode(static_cast<unsigned char>(byte));
        text.append(QChar(static_cast<char16_t>(character)));  // all of them are in the BMP
    }
    return text;
}

bool SameInLatin1AndWindows1252(const QString& text) {
    for (const QChar c : text) {
        // In Latin-1, 0x80–0x9F are control codes, while Windows-1252 puts printable characters
        // there; nothing above 0xFF has a Latin-1 byte at all.
        if (c.unicode() >= 0x80 && (c.unicode() < 0xA0 || c.unicode() > 0xFF)) return false;
    }
    return true;
}

}  // namespace tolvane
