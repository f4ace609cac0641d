#include "text_rules/text_search.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "document/utf8.h"
#include "document/windows1252.h"

namespace tolvane {

namespace {

// A text unit is a code point, or an invalid byte tagged so that it never equals a code point.
using Unit = std::uint32_t;
constexpr Unit kInvalidByte = 0x80000000u;

// Decodes one unit at `p` the way Scintilla draws it: an invalid sequence is one byte standing
// for itself.
std::size_t DecodeUnit(const unsigned char* p, const unsigned char* end, Unit* unit) {
    const std::size_t length = DecodeUtf8(p, static_cast<std::size_t>(end - p), unit);
    if (length != 0) return length;
    *unit = kInvalidByte | p[0];
    return 1;
}

Unit Fold(Unit unit) {
    if (unit < 0x80) return unit >= 'A' && unit <= 'Z' ? unit + 0x20 : unit;
    if (unit & kInvalidByte) return unit;
    return QChar::toCaseFolded(static_cast<char32_t>(unit));
}

// UTF-8 lead byte and length of a unit.
std::pair<unsigned char, std::size_t> Encoding(Unit unit) {
    if (unit & kInvalidByte) return {static_cast<unsigned char>(unit), 1};
    if (unit < 0x80) return {static_cast<unsigned char>(unit), 1};
    if (unit < 0x800) return {static_cast<unsigned char>(0xC0 | (unit >> 6)), 2};
    if (unit < 0x10000) return {static_cast<unsigned char>(0xE0 | (unit >> 12)), 3};
    return {static_cast<unsigned char>(0xF0 | (unit >> 18)), 4};
}

// (folded, original) for every code point that folding changes, sorted by folded form: the
// code points a folded needle letter can meet in the text besides itself.
const std::vector<std::pair<Unit, Unit>>& UnfoldTable() {
    static const std::vector<std::pair<Unit, Unit>> table = [] {
        std::vector<std::pair<Unit, Unit>> pairs;
        for (Unit cp = 0x80; cp <= 0x10FFFF; ++cp) {
            if (cp == 0xD800) cp = 0xE000;
            const Unit folded = Fold(cp);
            if (folded != cp) pairs.emplace_back(folded, cp);
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }();
    return table;
}

// What the first byte of one needle unit may look like in the text.
struct LeadBytes {
    std::array<unsigned char, 4> bytes{};
    int count = 0;
    bool overflow = false;          // more distinct lead bytes than `bytes` holds
    std::array<bool, 256> table{};  // every possible lead byte
    std::size_t length = 0;         // the units' byte length when all share one, else 0

    void Add(Unit unit) {
        const auto [lead, size] = Encoding(unit);
        length = count == 0 && !overflow ? size : (length == size ? length : 0);
        if (table[lead]) return;
        table[lead] = true;
        if (count < static_cast<int>(bytes.size())) {
            bytes[count++] = lead;
        } else {
            overflow = true;
        }
    }
};

LeadBytes LeadBytesOf(Unit folded) {
    LeadBytes lead;
    if (Fold(folded) == folded) lead.Add(folded);
    if (folded >= 'a' && folded <= 'z') lead.Add(folded - 0x20);
    if (folded >= 0x80 || folded == 'k' || folded == 's') {
        const auto& table = UnfoldTable();
        auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(folded, Unit{0}));
        for (; it != table.end() && it->first == folded; ++it) lead.Add(it->second);
    }
    return lead;
}

class Matcher {
public:
    Matcher(std::string_view haystack, std::vector<Unit> needle)
        : begin_(reinterpret_cast<const unsigned char*>(haystack.data())),
          end_(begin_ + haystack.size()),
          needle_(std::move(needle)) {}

    // Byte length of the match at `p`, 0 when there is none.
    std::size_t MatchAt(const unsigned char* p) const {
        const unsigned char* q = p;
        for (const Unit expected : needle_) {
            if (q == end_) return 0;
            Unit unit;
            if (*q < 0x80) {
                unit = *q >= 'A' && *q <= 'Z' ? *q + 0x20u : *q;
                ++q;
            } else {
                q += DecodeUnit(q, end_, &unit);
                unit = Fold(unit);
            }
            if (unit != expected) return 0;
        }
        return static_cast<std::size_t>(q - p);
    }

    const unsigned char* begin() const { return begin_; }
    const unsigned char* end() const { return end_; }

private:
    const unsigned char* begin_;
    const unsigned char* end_;
    std::vector<Unit> needle_;
};

#ifdef __SSE2__
// Marks the bytes of a 16-byte block that are one of a small set of bytes.
class ByteSetVector {
public:
    explicit ByteSetVector(const LeadBytes& lead) {
        // A pair differing only in bit 0x20 (an ASCII letter's two cases) needs one compare.
        if (lead.count == 2 && (lead.bytes[0] ^ lead.bytes[1]) == 0x20) {
            fold_ = _mm_set1_epi8(0x20);
            bytes_[0] = _mm_set1_epi8(static_cast<char>(lead.bytes[0] | 0x20));
            count_ = 1;
            return;
        }
        fold_ = _mm_setzero_si128();
        for (int i = 0; i < lead.count; ++i)
            bytes_[i] = _mm_set1_epi8(static_cast<char>(lead.bytes[i]));
        count_ = lead.count;
    }

    __m128i Match(__m128i block) const {
        block = _mm_or_si128(block, fold_);
        __m128i hits = _mm_cmpeq_epi8(block, bytes_[0]);
        for (int i = 1; i < count_; ++i)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, bytes_[i]));
        return hits;
    }

private:
    __m128i fold_;
    __m128i bytes_[4];
    int count_ = 0;
};
#endif

}  // namespace

long FindCaseInsensitive(std::string_view haystack, std::string_view needle, long from,
                         long* match_length) {
    if (match_length != nullptr) *match_length = 0;
    if (needle.empty() || from > static_cast<long>(haystack.size())) return -1;
    if (from < 0) from = 0;

    std::vector<Unit> units;
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    const auto* const n_end = n + needle.size();
    while (n < n_end) {
        Unit unit;
        n += DecodeUnit(n, n_end, &unit);
        units.push_back(Fold(unit));
    }

    // Candidates are filtered on two units at a fixed distance: the first, and the last one whose
    // distance from it does not depend on which case the text uses. The farther apart they are,
    // the less often both match by chance in ordinary text.
    const LeadBytes first = LeadBytesOf(units[0]);
    std::size_t second_index = 0;
    std::size_t distance = 0;
    std::size_t offset = 0;
    for (std::size_t i = 0; i + 1 < units.size(); ++i) {
        const std::size_t length = i == 0 ? first.length : LeadBytesOf(units[i]).length;
        if (length == 0) break;
        offset += length;
        second_index = i + 1;
        distance = offset;
    }
    const LeadBytes second = second_index > 0 ? LeadBytesOf(units[second_index]) : first;

    const Matcher matcher(haystack, std::move(units));
    const unsigned char* p = matcher.begin() + from;
    const unsigned char* const end = matcher.end();

    auto found = [&](const unsigned char* at, std::size_t length) {
        if (match_length != nullptr) *match_length = static_cast<long>(length);
        return static_cast<long>(at - matcher.begin());
    };

#ifdef __SSE2__
    if (!first.overflow && !second.overflow) {
        const ByteSetVector first_set(first);
        const ByteSetVector second_set(second);
        while (end - p >= static_cast<std::ptrdiff_t>(16 + distance)) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + distance));
            unsigned mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(first_set.Match(a), second_set.Match(b))));
            while (mask != 0) {
                const unsigned char* candidate = p + __builtin_ctz(mask);
                if (const std::size_t length = matcher.MatchAt(candidate)) {
                    return found(candidate, length);
                }
                mask &= mask - 1;
            }
            p += 16;
        }
    }
#endif

    if (first.count == 1 && !first.overflow) {
        while (p < end) {
            p = static_cast<const unsigned char*>(std::memchr(p, first.bytes[0], end - p));
            if (p == nullptr) return -1;
            if (const std::size_t length = matcher.MatchAt(p)) return found(p, length);
            ++p;
        }
        return -1;
    }
    for (; p < end; ++p) {
        if (!first.table[*p]) continue;
        if (static_cast<std::size_t>(end - p) > distance && !second.table[p[distance]]) continue;
        if (const std::size_t length = matcher.MatchAt(p)) return found(p, length);
    }
    return -1;
}

namespace {

// Each byte's simple case folding, kept where the folded letter has no byte of its own (the micro
// sign folds to a Greek mu, which the code page lacks).
const std::array<unsigned char, 256>& AnsiFolding() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> fold{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            const char32_t character = Windows1252ToUnicode(static_cast<unsigned char>(byte));
            const auto folded = UnicodeToWindows1252(QChar::toCaseFolded(character));
            fold[byte] = folded ? *folded : static_cast<unsigned char>(byte);
        }
        return fold;
    }();
    return table;
}

}  // namespace

long FindCaseInsensitiveWindows1252(std::string_view haystack, std::string_view needle, long from,
                                    long* match_length) {
    if (match_length != nullptr) *match_length = 0;
    if (needle.empty() || from > static_cast<long>(haystack.size())) return -1;
    if (from < 0) from = 0;
    const auto& fold = AnsiFolding();
    std::string folded(needle);
    for (char& c : folded) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);

    // The bytes that fold to the needle's first: memchr finds each, the earlier one wins.
    std::vector<unsigned char> firsts;
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (fold[byte] == static_cast<unsigned char>(folded[0])) firsts.push_back(byte);
    }
    const auto* const begin = reinterpret_cast<const unsigned char*>(haystack.data());
    const std::size_t size = haystack.size();
    const std::size_t length = folded.size();
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Where each of those bytes next occurs at or after `at`; searched again only once passed.
    std::vector<std::size_t> next(firsts.size(), 0);
    std::vector<bool> searched(firsts.size(), false);
    std::size_t at = static_cast<std::size_t>(from);
    while (size - at >= length) {
        std::size_t candidate = kNone;
        for (std::size_t i = 0; i < firsts.size(); ++i) {
            if (!searched[i] || (next[i] != kNone && next[i] < at)) {
                const void* hit = std::memchr(begin + at, firsts[i], size - at);
                next[i] = hit != nullptr ? static_cast<const unsigned char*>(hit) - begin : kNone;
                searched[i] = true;
            }
            if (next[i] < candidate) candidate = next[i];
        }
        if (candidate == kNone || size - candidate < length) return -1;
        std::size_t i = 1;
        while (i < length && fold[begin[candidate + i]] == static_cast<unsigned char>(folded[i]))
            ++i;
        if (i == length) {
            if (match_length != nullptr) *match_length = static_cast<long>(length);
            return static_cast<long>(candidate);
        }
        at = candidate + 1;
    }
    return -1;
}

}  // namespace tolvane
