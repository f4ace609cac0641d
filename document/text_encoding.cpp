#include "document/text_encoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document/byte_file.h"
#include "document/utf8.h"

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

bool IsSurrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}
bool IsHighSurrogate(std::uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// A byte of a unit that is no character, as the editor text keeps it; `cut`: of the unit the
// file's end cut short.
char* PutKeptByte(char* w, unsigned char b, bool cut) {
    *w++ = static_cast<char>((cut ? 0xF8 : 0xFC) | (b >> 6));
    *w++ = static_cast<char>(0x80 | (b & 0x3F));
    return w;
}

// How many bytes the piece of decoded editor text that `lead` starts has: a UTF-8 sequence, a
// kept surrogate, a kept byte; 0 for a byte that starts none.
std::size_t PieceLength(unsigned char lead) {
    return lead >= 0xF8 ? 2 : Utf8SequenceLength(lead);
}

// Reads the piece of decoded editor text at `p`, of which `available` bytes are there: its length,
// with the code point or kept unit in `*value`, whether it is a kept byte in `*byte` and one of a
// unit cut short in `*cut`, or 0 when none starts there.
std::size_t ReadPiece(const unsigned char* p, std::size_t available, std::uint32_t* value,
                      bool* byte, bool* cut) {
    *byte = *cut = false;
    const std::size_t length = DecodeUtf8(p, available, value);
    if (length != 0) return length;
    if (p[0] == 0xED && available >= 3 && p[1] >= 0xA0 && p[1] <= 0xBF && (p[2] & 0xC0) == 0x80) {
        *value = 0xD000 | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        return 3;
    }
    if (p[0] >= 0xF8 && available >= 2 && (p[1] & 0xC0) == 0x80) {
        *value = ((p[0] & 0x03u) << 6) | (p[1] & 0x3Fu);
        *byte = true;
        *cut = p[0] < 0xFC;
        return 2;
    }
    return 0;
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

// What BOM-less UTF-16 has to show, gathered for both byte orders at once: where the NUL bytes
// sit, and whether the units read as text (DetectTextEncoding tells what is asked of them).
class Evidence {
public:
    void Feed(std::string_view block) {
        const auto* p = reinterpret_cast<const unsigned char*>(block.data());
        const auto* end = p + block.size();
        bytes_ += block.size();
        if (orders_[0].broken && orders_[1].broken) return;
        if (carry_ >= 0 && p < end) {
            Unit(static_cast<unsigned char>(carry_), *p++);
            carry_ = -1;
        }
        for (; end - p >= 2; p += 2) Unit(p[0], p[1]);
        if (p < end) carry_ = *p;
    }
    // The byte order the evidence points to, or Bytes when it is not strong enough. `whole`
    // false: more may follow, so a unit or a pair may still be open.
    UnitForm Form(bool whole) const {
        if (bytes_ < 4 || (whole && bytes_ % 2 != 0)) return UnitForm::Bytes;
        for (int i = 0; i < 2; ++i) {
            const Order& o = orders_[i];
            if (o.broken || (whole && o.high != 0)) continue;
            if (o.nul_high == 0 || o.nul_high <= o.nul_low) continue;
            // A short text, a third of it up to U+00FF, is told by its NULs alone.
            const bool by_nuls = o.wide < 16 && o.nul_high * 3 >= o.nul_high + o.wide;
            if (!by_nuls && o.looks_8bit * 4 > o.wide * 3) continue;
            return i == 0 ? UnitForm::Utf16LE : UnitForm::Utf16BE;
        }
        return UnitForm::Bytes;
    }

private:
    struct Order {
        std::uint64_t nul_high = 0;    // characters up to U+00FF
        std::uint64_t nul_low = 0;     // characters U+xx00 past U+00FF
        std::uint64_t wide = 0;        // characters past U+00FF
        std::uint64_t looks_8bit = 0;  // of those, two bytes of ASCII text
        std::uint32_t high = 0;        // a high surrogate waiting for its low half
        bool broken = false;           // a unit text does not hold

        void Unit(std::uint32_t u) {
            if (broken) return;
            if (high != 0) {
                high = 0;
                broken = !IsLowSurrogate(u);
                wide += !broken;
                return;
            }
            if (IsHighSurrogate(u)) {
                high = u;
                return;
            }
            // Nor does text hold the private use area, where 8-bit text puts every accented
            // lower-case letter it reads as a high byte, or U+0A0D, the bytes CR LF.
            if (IsLowSurrogate(u) || IsBinaryCharacter(u) || (u >= 0x80 && u < 0xA0) ||
                u >= 0xFFFE || (u >= 0xE000 && u <= 0xF8FF) || u == 0x0A0D) {
                broken = true;
                return;
            }
            const std::uint32_t hi = u >> 8, lo = u & 0xFF;
            if (hi == 0) {
                ++nul_high;
                return;
            }
            ++wide;
            nul_low += lo == 0;
            // Kana and CJK punctuation (U+30xx) are the exception among the scripts whose units
            // are two such bytes often: their high byte is the digit 0, rare enough in 8-bit text.
            const auto text = [](std::uint32_t b) {
                return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r';
            };
            looks_8bit += text(hi) && text(lo) && hi != 0x30;
        }
    };

    void Unit(unsigned char b0, unsigned char b1) {
        orders_[0].Unit(b0 | (b1 << 8));
        orders_[1].Unit((b0 << 8) | b1);
    }

    Order orders_[2];  // little-endian, big-endian
    std::uint64_t bytes_ = 0;
    int carry_ = -1;
};

// The ways the start of a file may be read, most likely first; what the first block shows.
struct Candidates {
    TextEncoding tried[2];
    std::size_t count = 0;
    bool marked = false;  // by a byte-order mark, not by evidence
};

// `whole`: the head is all there is.
Candidates CandidatesFor(std::string_view head, bool whole) {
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
        Evidence evidence;
        evidence.Feed(head);
        const UnitForm form = evidence.Form(whole);
        if (form != UnitForm::Bytes) add(form, false);
        return c;
    }
    c.marked = true;
    return c;
}

// Follows the candidates over the whole file. A mark's form is kept whatever its units hold: the
// first that reads cleanly, else the one with the fewest units that do not read. Evidence must
// hold for the whole file, not only its start.
class Judge {
public:
    Judge(const Candidates& candidates, bool whole) : candidates_(candidates), whole_(whole) {
        for (std::size_t i = 0; i < candidates_.count; ++i) {
            checkers_.emplace_back(candidates_.tried[i], true);
        }
    }
    bool Undecided() const { return candidates_.count > 0; }
    void Feed(std::string_view block) {
        if (!candidates_.marked) {
            evidence_.Feed(block);
            return;
        }
        std::string none;
        for (EncodedTextDecoder& checker : checkers_) checker.Feed(block, none);
    }
    TextEncoding Verdict() {
        if (!candidates_.marked) {
            return evidence_.Form(whole_) == candidates_.tried[0].form ? candidates_.tried[0]
                                                                       : TextEncoding{};
        }
        TextEncoding best;
        for (std::size_t i = 0; i < checkers_.size(); ++i) {
            std::string none;
            if (whole_) checkers_[i].Finish(none);
            const std::uint64_t unreadable = checkers_[i].unreadable();
            if (i == 0 || unreadable < best.unreadable) {
                best = candidates_.tried[i];
                best.unreadable = unreadable;
            }
        }
        return best;
    }

private:
    Candidates candidates_;
    bool whole_;  // false: the bytes are only the start, which may end inside a unit
    std::vector<EncodedTextDecoder> checkers_;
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
    Judge judge(CandidatesFor(head, whole && head.size() == bytes.size()), whole);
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
    // Most files hold no NUL byte and no mark: nothing to weigh.
    const bool maybe_marked = head >= 2 && (static_cast<unsigned char>(first[0]) >= 0xFE ||
                                            (first[0] == '\0' && first[1] == '\0'));
    if (!maybe_marked && std::memchr(first.data(), 0, first.size()) == nullptr) {
        // The reads stopped short of a block only at the end of the file.
        reader.Replay(first, head < kBlockSize);
        return {};
    }
    Judge judge(CandidatesFor(first, head < kBlockSize), true);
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

void EncodedTextDecoder::Check(const unsigned char* p, std::size_t n) {
    const unsigned char* const end = p + n;
    if (width_ == 4) {
        for (; p < end; p += 4) {
            const std::uint32_t c = UnitAt(p, form_);
            unreadable_ += c > 0x10FFFF || IsSurrogate(c);
        }
        return;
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
        if (high_ != 0) {
            high_ = 0;
            if (IsLowSurrogate(u)) continue;
            ++unreadable_;
        }
        if (IsHighSurrogate(u)) {
            high_ = u;
        } else {
            unreadable_ += IsLowSurrogate(u);
        }
    }
}

void EncodedTextDecoder::Decode(const unsigned char* p, std::size_t n, std::string& utf8) {
    if (check_only_) {
        Check(p, n);
        return;
    }
    // A UTF-16 unit gives at most three bytes of editor text, a UTF-32 one at most eight.
    char* const start = decode_scratch.Room(2 * n + 16);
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
            if (high_ != 0) {
                const std::uint32_t high = high_;
                high_ = 0;
                if (IsLowSurrogate(u)) {
                    w = PutUtf8(w, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                    continue;
                }
                // UTF-8's form of a surrogate is the kept one.
                w = PutUtf8(w, high);
                ++unreadable_;
            }
            if (IsHighSurrogate(u)) {
                high_ = u;
                continue;
            }
            unreadable_ += IsLowSurrogate(u);
            w = PutUtf8(w, u);
        }
    } else {
        for (; p < end; p += 4) {
            const std::uint32_t c = UnitAt(p, form_);
            if (c > 0x10FFFF) {
                for (int i = 0; i < 4; ++i) w = PutKeptByte(w, p[i], false);
                ++unreadable_;
                continue;
            }
            unreadable_ += IsSurrogate(c);
            w = PutUtf8(w, c);
        }
    }
    breaks_.Feed(std::string_view(start, static_cast<std::size_t>(w - start)), utf8);
}

void EncodedTextDecoder::Feed(std::string_view bytes, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (mark_left_ > 0 && p < end) {
        --mark_left_;
        ++p;
    }
    if (carried_ > 0) {
        const std::size_t take = std::min(width_ - carried_, static_cast<std::size_t>(end - p));
        std::memcpy(carry_ + carried_, p, take);
        carried_ += take;
        p += take;
        if (carried_ < width_) return;
        carried_ = 0;
        Decode(carry_, width_, out);
    }
    const std::size_t whole = static_cast<std::size_t>(end - p) / width_ * width_;
    Decode(p, whole, out);
    for (p += whole; p < end; ++p) carry_[carried_++] = *p;
}

void EncodedTextDecoder::Finish(std::string& out) {
    char kept[16];
    char* w = kept;
    if (high_ != 0) {
        w = PutUtf8(w, high_);
        high_ = 0;
        ++unreadable_;
    }
    if (carried_ != 0) {
        for (std::size_t i = 0; i < carried_; ++i) w = PutKeptByte(w, carry_[i], true);
        carried_ = 0;
        ++unreadable_;
    }
    if (check_only_) return;
    breaks_.Feed(std::string_view(kept, static_cast<std::size_t>(w - kept)), out);
    breaks_.Finish(out);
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
    // No byte of editor text becomes more than one code unit's width; the mark takes one unit,
    // a sequence completed from the last piece one more, and kept bytes held back from the last
    // piece less than one.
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

char* EncodedTextEncoder::PutPiece(char* w, std::uint32_t value, bool byte, bool cut) {
    if (cut) {
        // Bytes of a unit cut short are held: where they end the text, a Unix save's final LF
        // goes before them, so that they stay the file's last bytes and its units stay whole.
        held_[held_size_++] = static_cast<unsigned char>(value);
        if (held_size_ < WidthOf(form_)) return w;
        return Release(w);
    }
    w = Release(w);
    any_ = true;
    if (byte) {
        // A byte of a whole unit that is no character: no LF.
        last_ = 0xFFFFFFFF;
        *w++ = static_cast<char>(value);
        return w;
    }
    last_ = value;
    return Put(w, value);
}

char* EncodedTextEncoder::Release(char* w) {
    std::memcpy(w, held_, held_size_);
    w += held_size_;
    held_size_ = 0;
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
    bool byte = false, cut = false;
    if (opened_ > 0) {
        // Completes the piece the last one ended in.
        const std::size_t length = PieceLength(open_[0]);
        while (opened_ < length && p < end) open_[opened_++] = *p++;
        if (opened_ < length) return done(true);
        opened_ = 0;
        if (ReadPiece(open_, length, &c, &byte, &cut) != length) return done(false);
        w = PutPiece(w, c, byte, cut);
    }
    const std::size_t width = WidthOf(form_);
    const std::size_t ascii_at = Big(form_) ? width - 1 : 0;
    while (p < end) {
        // ASCII, the bulk of most text, in a loop of its own: one code unit a byte.
        if (*p < 0x80) {
            w = Release(w);
            for (; p < end && *p < 0x80; ++p, w += width) {
                std::memset(w, 0, width);
                w[ascii_at] = static_cast<char>(*p);
            }
            last_ = p[-1];
            any_ = true;
            if (p == end) break;
        }
        const std::size_t length = ReadPiece(p, static_cast<std::size_t>(end - p), &c, &byte, &cut);
        if (length != 0) {
            w = PutPiece(w, c, byte, cut);
            p += length;
            continue;
        }
        // Neither, or cut off by the end of the piece and finished by the next one.
        const std::size_t wanted = PieceLength(*p);
        const std::size_t available = static_cast<std::size_t>(end - p);
        if (wanted == 0 || available >= wanted) return done(false);
        std::memcpy(open_, p, available);
        opened_ = available;
        break;
    }
    return done(true);
}

bool EncodedTextEncoder::Finish(std::string& out, std::string_view final_break) {
    if (failed_ || opened_ != 0) return !(failed_ = true);
    // An empty text still gets its mark.
    char* w = Room(out, final_break.size());
    if (!any_ || last_ != '\n') {
        for (const char c : final_break) w = Put(w, static_cast<unsigned char>(c));
    }
    w = Release(w);
    out.resize(static_cast<std::size_t>(w - out.data()));
    return true;
}

EditorFileFailure NotEncodable(const TextEncoding& encoding) {
    return EditorFileFailure(std::string("The text cannot be written in ") +
                             UnitFormName(encoding.form) + ": it is not valid Unicode.");
}

bool EncodableIn(const TextEncoding& encoding, std::string_view text) {
    if (!encoding.Decoded()) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        // Plain ASCII runs are the bulk of most text: past them eight bytes at a time.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ull) != 0) break;
            p += 8;
        }
        while (p < end && *p < 0x80) ++p;
        if (p == end) break;
        std::uint32_t value = 0;
        bool byte = false, cut = false;
        const std::size_t length =
            ReadPiece(p, static_cast<std::size_t>(end - p), &value, &byte, &cut);
        if (length == 0) return false;
        p += length;
    }
    return true;
}

}  // namespace tolvane
