#include "document/text_encoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document/byte_file.h"
#include "document/utf8.h"
#include "document/utf8_validator.h"

namespace tolvane {

namespace {

std::size_t WidthOf(UnitForm form) {
    return form == UnitForm::Utf32LE || form == UnitForm::Utf32BE ? 4 : 2;
}

bool Big(UnitForm form) {
    return form == UnitForm::Utf16BE || form == UnitForm::Utf32BE;
}

std::uint32_t UnitAt(const unsigned char* p, UnitForm form) {
    switch (form) {
        case UnitForm::Utf16LE:
            return p[0] | (p[1] << 8);
        case UnitForm::Utf16BE:
            return (p[0] << 8) | p[1];
        case UnitForm::Utf32LE:
            return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        case UnitForm::Utf32BE:
            return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        case UnitForm::Bytes:
            break;
    }
    return p[0];
}

char* PutUtf8(char* w, std::uint32_t c) {
    if (c < 0x80) {
        *w++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *w++ = static_cast<char>(0xC0 | (c >> 6));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (c >> 12));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *w++ = static_cast<char>(0xF0 | (c >> 18));
        *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return w;
}

constexpr std::uint32_t kHalf = 0xFFFFFFFF, kBroken = 0xFFFFFFFE;

// One UTF-16 unit through the pairing of surrogates, `high` holding a first half until its second
// comes: the character the unit completes, kHalf for a first half, kBroken for a half without
// its other.
std::uint32_t Paired(std::uint32_t& high, std::uint32_t u) {
    if (high != 0) {
        if (u < 0xDC00 || u > 0xDFFF) return kBroken;
        const std::uint32_t c = 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00);
        high = 0;
        return c;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
        high = u;
        return kHalf;
    }
    return u >= 0xDC00 && u <= 0xDFFF ? kBroken : u;
}

// A buffer that is only ever overwritten, so growing it zeroes nothing.
class Scratch {
public:
    char* Room(std::size_t size) {
        if (size > capacity_) {
            data_.reset(new char[size]);
            capacity_ = size;
        }
        return data_.get();
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

thread_local Scratch decode_scratch;

bool StartsWith(std::string_view bytes, const char* mark, std::size_t size) {
    return bytes.size() >= size && std::memcmp(bytes.data(), mark, size) == 0;
}

// What BOM-less UTF-16 has to show: how many code units look like an ASCII character in either
// byte order (both bytes below 0x80, not both NUL), how many of those are one in each order, and
// whether a NUL or another character text does not hold would appear in each order.
struct Evidence {
    std::uint64_t bytes = 0;
    std::uint64_t ascii = 0;
    std::uint64_t le = 0;
    std::uint64_t be = 0;
    bool le_binary = false;
    bool be_binary = false;
    int carry = -1;

    void Feed(std::string_view block) {
        const auto* p = reinterpret_cast<const unsigned char*>(block.data());
        const auto* end = p + block.size();
        bytes += block.size();
        if (carry >= 0 && p < end) {
            Unit(static_cast<unsigned char>(carry), *p++);
            carry = -1;
        }
        for (; end - p >= 2; p += 2) Unit(p[0], p[1]);
        if (p < end) carry = *p;
    }
    void Unit(unsigned char b0, unsigned char b1) {
        if (b0 < 0x80 && b1 < 0x80 && (b0 | b1) != 0) {
            ++ascii;
            le += b1 == 0;
            be += b0 == 0;
        }
        le_binary |= b1 == 0 && IsBinaryCharacter(b0);
        be_binary |= b0 == 0 && IsBinaryCharacter(b1);
    }
    // The byte order the evidence points to, or Bytes when it is not strong enough.
    UnitForm Form() const {
        if (bytes % 2 != 0 || bytes < 32 || ascii == 0) return UnitForm::Bytes;
        if (!le_binary && le * 10 >= ascii * 9) return UnitForm::Utf16LE;
        if (!be_binary && be * 10 >= ascii * 9) return UnitForm::Utf16BE;
        return UnitForm::Bytes;
    }
};

// The ways the start of a file may be read, most likely first; what the first block shows.
struct Candidates {
    TextEncoding tried[2];
    std::size_t count = 0;
    bool marked = false;  // by a byte-order mark, not by evidence
};

Candidates CandidatesFor(std::string_view head, const Evidence& evidence) {
    Candidates c;
    const auto add = [&c](UnitForm form, bool bom) { c.tried[c.count++] = {form, bom}; };
    if (StartsWith(head, "\xFF\xFE\x00\x00", 4)) {
        // A UTF-16LE mark followed by U+0000 reads the same: UTF-32 wins where it decodes.
        add(UnitForm::Utf32LE, true);
        add(UnitForm::Utf16LE, true);
    } else if (StartsWith(head, "\x00\x00\xFE\xFF", 4)) {
        add(UnitForm::Utf32BE, true);
    } else if (StartsWith(head, "\xFF\xFE", 2)) {
        add(UnitForm::Utf16LE, true);
    } else if (StartsWith(head, "\xFE\xFF", 2)) {
        add(UnitForm::Utf16BE, true);
    } else {
        const UnitForm form = evidence.Form();
        if (form != UnitForm::Bytes) add(form, false);
        return c;
    }
    c.marked = true;
    return c;
}

// Follows the candidates over the whole file and keeps the first that decodes.
class Judge {
public:
    Judge(const Candidates& candidates, bool whole) : candidates_(candidates), whole_(whole) {
        for (std::size_t i = 0; i < candidates_.count; ++i) {
            decoders_.emplace_back(candidates_.tried[i]);
            alive_.push_back(true);
        }
    }
    bool Undecided() const { return candidates_.count > 0; }
    void Feed(std::string_view block) {
        if (!candidates_.marked) evidence_.Feed(block);
        for (std::size_t i = 0; i < decoders_.size(); ++i) {
            if (alive_[i]) alive_[i] = decoders_[i].Validate(block);
        }
    }
    TextEncoding Verdict() {
        for (std::size_t i = 0; i < decoders_.size(); ++i) {
            if (!alive_[i] || (whole_ && !decoders_[i].ValidEnd())) continue;
            // Without a mark, the evidence must hold for the whole file, not only its start.
            if (!candidates_.marked && evidence_.Form() != candidates_.tried[i].form) continue;
            return candidates_.tried[i];
        }
        TextEncoding bytes;
        if (candidates_.marked) bytes.damaged = candidates_.tried[0].form;
        return bytes;
    }

private:
    // A decoder run for its verdict only.
    class Checker : public EncodedTextDecoder {
    public:
        explicit Checker(const TextEncoding& encoding) : EncodedTextDecoder(encoding, true) {}
        bool Validate(std::string_view block) {
            out_.clear();
            return Feed(block, out_);
        }
        bool ValidEnd() { return Finish(out_); }

    private:
        std::string out_;
    };

    Candidates candidates_;
    bool whole_;  // false: the bytes are only the start, which may end inside a unit
    std::vector<Checker> decoders_;
    std::vector<bool> alive_;
    Evidence evidence_;
};

}  // namespace

const char* UnitFormName(UnitForm form) {
    switch (form) {
        case UnitForm::Utf16LE:
            return "UTF-16LE";
        case UnitForm::Utf16BE:
            return "UTF-16BE";
        case UnitForm::Utf32LE:
            return "UTF-32LE";
        case UnitForm::Utf32BE:
            return "UTF-32BE";
        case UnitForm::Bytes:
            break;
    }
    return "";
}

bool HoldsBinaryByte(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    // Sixteen bytes at a time, as the compiler's vectors (one SSE2 register on x86): a byte is
    // binary below 8, from 14 to 25, and from 28 to 31. Every 8-bit file converted passes here.
    using Lanes = unsigned char __attribute__((vector_size(16)));
    const Lanes k8 = Lanes{} + 8, k14 = Lanes{} + 14, k12 = Lanes{} + 12, k28 = Lanes{} + 28,
                k4 = Lanes{} + 4;
    while (end - p >= 64) {
        Lanes any = Lanes{};
        for (int i = 0; i < 4; ++i) {
            Lanes v;
            std::memcpy(&v, p + 16 * i, sizeof v);
            any |= reinterpret_cast<Lanes>((v < k8) | ((v - k14) < k12) | ((v - k28) < k4));
        }
        std::uint64_t words[2];
        std::memcpy(words, &any, sizeof words);
        if ((words[0] | words[1]) != 0) return true;
        p += 64;
    }
    for (; p < end; ++p) {
        if (IsBinaryCharacter(*p)) return true;
    }
    return false;
}

TextEncoding DetectTextEncoding(std::string_view bytes) {
    return DetectTextEncodingOfStart(bytes, true);
}

TextEncoding DetectTextEncodingOfStart(std::string_view bytes, bool whole) {
    const std::string_view head = bytes.substr(0, kBlockSize);
    Evidence first;
    first.Feed(head);
    Judge judge(CandidatesFor(head, first), whole);
    if (!judge.Undecided()) return {};
    judge.Feed(bytes);
    return judge.Verdict();
}

TextEncoding DetectTextEncoding(ByteReader& reader) {
    const std::unique_ptr<char[]> block(new char[kBlockSize]);
    std::size_t head = 0;
    for (std::size_t n = 1; n != 0 && head < kBlockSize; head += n) {
        n = reader.Read(block.get() + head, kBlockSize - head);
    }
    const std::string_view first(block.get(), head);
    // Most files hold no NUL byte and no mark: nothing to count.
    Evidence evidence;
    const bool maybe_marked = head >= 2 && (static_cast<unsigned char>(first[0]) >= 0xFE ||
                                            (first[0] == '\0' && first[1] == '\0'));
    if (!maybe_marked && std::memchr(first.data(), 0, first.size()) == nullptr) {
        // The reads stopped short of a block only at the end of the file.
        reader.Replay(first, head < kBlockSize);
        return {};
    }
    evidence.Feed(first);
    Judge judge(CandidatesFor(first, evidence), true);
    if (judge.Undecided()) {
        judge.Feed(first);
        for (std::size_t n = head; n != 0;) {
            n = reader.Read(block.get(), kBlockSize);
            judge.Feed(std::string_view(block.get(), n));
        }
    }
    reader.Rewind();
    return judge.Undecided() ? judge.Verdict() : TextEncoding{};
}

bool HoldsCrCharacter(ByteReader& reader, const TextEncoding& encoding) {
    const std::size_t width = WidthOf(encoding.form);
    // A unit split across blocks; after it, `p` is at the start of a unit.
    unsigned char carry[4];
    std::size_t carried = 0;
    return !reader.ForEachBlock([&](std::string_view block) {
        const auto* p = reinterpret_cast<const unsigned char*>(block.data());
        const auto* const end = p + block.size();
        if (carried > 0) {
            while (carried < width && p < end) carry[carried++] = *p++;
            if (carried < width) return true;
            carried = 0;
            if (UnitAt(carry, encoding.form) == '\r') return false;
        }
        // A CR unit holds the byte 0D at one place; memchr finds candidates fast.
        for (const unsigned char* at = p;;) {
            const auto* hit = static_cast<const unsigned char*>(std::memchr(at, '\r', end - at));
            if (hit == nullptr) break;
            const std::size_t in_unit = static_cast<std::size_t>(hit - p) % width;
            const unsigned char* unit = hit - in_unit;
            if (unit + width <= end && UnitAt(unit, encoding.form) == '\r') return false;
            at = hit + 1;
        }
        const std::size_t rest = static_cast<std::size_t>(end - p) % width;
        for (const unsigned char* r = end - rest; r < end; ++r) carry[carried++] = *r;
        return true;
    });
}

EncodedTextDecoder::EncodedTextDecoder(const TextEncoding& encoding, bool check_only)
    : form_(encoding.form),
      width_(WidthOf(encoding.form)),
      mark_left_(encoding.bom ? WidthOf(encoding.form) : 0),
      check_only_(check_only) {}

bool EncodedTextDecoder::Check(const unsigned char* p, std::size_t n) {
    const unsigned char* const end = p + n;
    if (width_ == 4) {
        for (; p < end; p += 4) {
            const std::uint32_t c = UnitAt(p, form_);
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        }
        return true;
    }
    // Only surrogates can be wrong: four units at a time past those with none, that is past
    // every 16-bit lane whose top five bits are not 11011.
    const bool big = Big(form_);
    const std::uint64_t top = big ? 0x00F800F800F800F8ull : 0xF800F800F800F800ull;
    const std::uint64_t surrogate = big ? 0x00D800D800D800D8ull : 0xD800D800D800D800ull;
    while (p < end) {
        if (high_ == 0 && end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t x = (word & top) ^ surrogate;  // a zero lane: a surrogate
            if (((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull) == 0) {
                p += 8;
                continue;
            }
        }
        const std::uint32_t u = big ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
        p += 2;
        if (Paired(high_, u) == kBroken) return false;
    }
    return true;
}

bool EncodedTextDecoder::Decode(const unsigned char* p, std::size_t n, std::string& utf8) {
    if (check_only_) return Check(p, n);
    // A UTF-16 unit gives at most three bytes of UTF-8, a UTF-32 one at most four.
    char* const start = decode_scratch.Room(n / width_ * 4 + 4);
    char* w = start;
    const unsigned char* const end = p + n;
    if (width_ == 2) {
        const bool big = Big(form_);
        // Four ASCII characters at a time: every high byte NUL, every low byte below 0x80.
        const std::uint64_t not_ascii = big ? 0x80FF80FF80FF80FFull : 0xFF80FF80FF80FF80ull;
        const int low = big ? 1 : 0;
        while (p < end) {
            if (high_ == 0 && end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, sizeof word);
                if ((word & not_ascii) == 0) {
                    w[0] = static_cast<char>(p[low]);
                    w[1] = static_cast<char>(p[low + 2]);
                    w[2] = static_cast<char>(p[low + 4]);
                    w[3] = static_cast<char>(p[low + 6]);
                    w += 4;
                    p += 8;
                    continue;
                }
            }
            const std::uint32_t u = big ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
            p += 2;
            const std::uint32_t c = Paired(high_, u);
            if (c == kBroken) return false;
            if (c != kHalf) w = PutUtf8(w, c);
        }
    } else {
        for (; p < end; p += 4) {
            const std::uint32_t c = UnitAt(p, form_);
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
            w = PutUtf8(w, c);
        }
    }
    breaks_.Feed(std::string_view(start, static_cast<std::size_t>(w - start)), utf8);
    return true;
}

bool EncodedTextDecoder::Feed(std::string_view bytes, std::string& out) {
    if (failed_) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (mark_left_ > 0 && p < end) {
        --mark_left_;
        ++p;
    }
    if (carried_ > 0) {
        const std::size_t wanted = width_ < sizeof carry_ ? width_ : sizeof carry_;
        while (carried_ < wanted && p < end) carry_[carried_++] = *p++;
        if (carried_ < width_) return true;
        carried_ = 0;
        if (!Decode(carry_, width_, out)) return !(failed_ = true);
    }
    const std::size_t whole = static_cast<std::size_t>(end - p) / width_ * width_;
    if (!Decode(p, whole, out)) return !(failed_ = true);
    for (p += whole; p < end; ++p) carry_[carried_++] = *p;
    return true;
}

bool EncodedTextDecoder::Finish(std::string& out) {
    if (failed_ || carried_ != 0 || high_ != 0) return !(failed_ = true);
    if (!check_only_) breaks_.Finish(out);
    return true;
}

EncodedTextEncoder::EncodedTextEncoder(const TextEncoding& encoding)
    : form_(encoding.form), bom_(encoding.bom) {}

char* EncodedTextEncoder::Put(char* w, std::uint32_t c) {
    const bool big = Big(form_);
    const auto unit16 = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        *w++ = big ? hi : lo;
        *w++ = big ? lo : hi;
    };
    if (form_ == UnitForm::Utf32LE || form_ == UnitForm::Utf32BE) {
        for (int i = 0; i < 4; ++i) {
            const int shift = big ? 24 - 8 * i : 8 * i;
            *w++ = static_cast<char>((c >> shift) & 0xFF);
        }
    } else if (c < 0x10000) {
        unit16(c);
    } else {
        unit16(0xD800 + ((c - 0x10000) >> 10));
        unit16(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    return w;
}

char* EncodedTextEncoder::Room(std::string& out, std::size_t text_size) {
    // No UTF-8 byte becomes more than one code unit's width; the mark takes one unit, and a
    // sequence completed from the last piece one more.
    const std::size_t width = WidthOf(form_);
    const std::size_t base = out.size();
    out.resize(base + (text_size + 2) * width);
    char* w = out.data() + base;
    if (!started_) {
        started_ = true;
        if (bom_) w = Put(w, 0xFEFF);
    }
    return w;
}

bool EncodedTextEncoder::Feed(std::string_view text, std::string& out) {
    if (failed_) return false;
    char* w = Room(out, text.size());
    const auto done = [&](bool ok) {
        out.resize(static_cast<std::size_t>(w - out.data()));
        if (!ok) failed_ = true;
        return ok;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    std::uint32_t c = 0;
    if (!open_.Empty()) {
        // Completes the sequence the last piece ended in.
        const Utf8Carry::Step step = open_.Finish(p, end, &c);
        if (step == Utf8Carry::Step::Open) return done(true);
        if (step == Utf8Carry::Step::Invalid) return done(false);
        w = Put(w, c);
    }
    const std::size_t width = WidthOf(form_);
    const std::size_t ascii_at = Big(form_) ? width - 1 : 0;
    while (p < end) {
        // ASCII, the bulk of most text, in a loop of its own: one code unit a byte.
        for (; p < end && *p < 0x80; ++p, w += width) {
            std::memset(w, 0, width);
            w[ascii_at] = static_cast<char>(*p);
        }
        if (p == end) break;
        const std::size_t length = DecodeUtf8(p, static_cast<std::size_t>(end - p), &c);
        if (length != 0) {
            w = Put(w, c);
            p += length;
            continue;
        }
        // Not UTF-8, or cut off by the end of the piece and finished by the next one.
        if (!open_.Keep(p, end)) return done(false);
        break;
    }
    return done(true);
}

bool EncodedTextEncoder::Finish(std::string& out) {
    if (failed_ || !open_.Empty()) return !(failed_ = true);
    // An empty text still gets its mark.
    char* w = Room(out, 0);
    out.resize(static_cast<std::size_t>(w - out.data()));
    return true;
}

EditorFileFailure NotEncodable(const TextEncoding& encoding) {
    return EditorFileFailure(std::string("The text cannot be written in ") +
                             UnitFormName(encoding.form) + ": it is not valid Unicode.");
}

bool EncodableIn(const TextEncoding& encoding, std::string_view text) {
    if (!encoding.Decoded()) return true;
    Utf8Validator check;
    check.Feed(text);
    return check.Valid();
}

}  // namespace tolvane
