/*
 * Turns raw bytes into text that can be shown. Runs of well-formed UTF-8 are decoded as they
 * stand, and each byte that is malformed, a control below 0x20 or DEL becomes a \xHH escape.
 * FailureText uses this to show an IoFailure's message, with its detail on a second line.
 */
#include "platform/display_text.h"

#include <cstdint>

#include "document/error_text.h"
#include "document/io_failure.h"

namespace tolvane {

namespace {

// The length of the well-formed UTF-8 sequence at `p`, or 0 (overlong forms, surrogates and code
// points past U+10FFFF are not well-formed).
std::size_t Utf8Length(const unsigned char* p, std::size_t left) {
    const unsigned char lead = p[0];
    std::size_t length;
    std::uint32_t code;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (left < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Overlong longer forms decode below their range: for example, E0 80 80 yields 0, which is
    // under 0x800.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;
    if (code > 0x10FFFF) return 0;
    return length;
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
        // Only the lead byte is tested, so a tab or newline is escaped too: "a\nb" shows as
        // a\x0Ab.
        if (length != 0 && p[i] >= 0x20 && p[i] != 0x7F) {
            i += length;
            continue;
        }
        flush(i);
        static const char digits[] = "0123456789ABCDEF";
        shown += QLatin1String("\\x");
        shown += QLatin1Char(digits[p[i] >> 4]);
        shown += QLatin1Char(digits[p[i] & 0x0F]);
        // Only one byte is escaped, so the next byte is tried afresh as a lead.
        run = ++i;
    }
    flush(i);
    return shown;
}

QString FailureText(const IoFailure& failure) {
    if (failure.detail().empty()) return DisplayText(failure.what());
    return DisplayText(WithFullStop(failure.what())) + QLatin1Char('\n') +
           DisplayText(failure.detail());
}

}  // namespace tolvane
