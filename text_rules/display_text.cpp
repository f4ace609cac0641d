/*
 * Renders raw bytes for display by scanning them in order. Each unbroken run of printable UTF-8
 * goes to the output with one fromUtf8 call. Every other byte becomes a \xHH escape. FailureText
 * does this to each line of a failure on its own.
 */
#include "text_rules/display_text.h"

#include <QStringList>
#include <cstdint>

#include "document/failure.h"
#include "document/utf8.h"

namespace tolvane {

namespace {

// The length of the well-formed UTF-8 sequence at `p`, or 0.
std::size_t Utf8Length(const unsigned char* p, std::size_t left) {
    std::uint32_t code = 0;
    return DecodeUtf8(p, left, &code);
}

}  // namespace

QString DisplayText(std::string_view bytes) {
    QString shown;
    shown.reserve(static_cast<qsizetype>(bytes.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    std::size_t run = 0;  // start of the valid text not yet appended
    const auto flush = [&](std::size_t end) {
        if (end > run) {
            shown += QString::fromUtf8(bytes.data() + run, static_cast<qsizetype>(end - run));
        }
    };
    while (i < bytes.size()) {
        const std::size_t length = Utf8Length(p + i, bytes.size() - i);
        // Control bytes are valid one-byte UTF-8, but they are still escaped, so "a\nb" is shown
        // as a\x0Ab.
        if (length != 0 && p[i] >= 0x20 && p[i] != 0x7F) {
            i += length;
            continue;
        }
        flush(i);
        static const char digits[] = "0123456789ABCDEF";
        shown += QLatin1String("\\x");
        shown += QLatin1Char(digits[p[i] >> 4]);
        shown += QLatin1Char(digits[p[i] & 0x0F]);
        // The next run starts just past the escaped byte.
        run = ++i;
    }
    // Appends the run still pending at the end of the bytes.
    flush(i);
    return shown;
}

QString FailureText(const Description& failure) {
    QStringList shown;
    for (const std::string& line : failure.Lines()) shown << DisplayText(line);
    return shown.join(QLatin1Char('\n'));
}

}  // namespace tolvane
