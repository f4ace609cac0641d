/*
 * Builds and installs the forms' font when its requested family is missing. InstallFormFont takes
 * the raw tables of a metrically matching face and passes them through FontWithAnsiControlGlyphs.
 * That function reads the cmap into a code-point-to-glyph map, copies the glyphs of the
 * Windows-1252 characters onto code points 0x80..0x9F, and writes the map back as one format 12
 * subtable. It also rewrites the name table and reassembles an sfnt with a sorted directory and
 * per-table checksums. The result is registered under a new family name and substituted for the
 * requested one, with the twin itself as fallback.
 */
#include "drawn/form_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "document/windows1252.h"

namespace tolvane {

namespace {

const char kRequested[] = "MS Sans Serif";
const char kMetricTwin[] = "Liberation Sans Narrow";
const char kStandIn[] = "Tolvane Sans";

// Big-endian, as all sfnt data is. A read past the data gives 0 rather than touching memory beyond
// it, so a truncated table yields zero counts and offsets.
std::uint32_t Read32(const QByteArray& data, int at) {
    if (at < 0 || at + 4 > data.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint16_t Read16(const QByteArray& data, int at) {
    if (at < 0 || at + 2 > data.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Big-endian. Only the low 16 bits of `value` are written.
void Put16(QByteArray& out, unsigned value) {
    out.append(static_cast<char>(value >> 8 & 0xFF));
    out.append(static_cast<char>(value & 0xFF));
}

void Put32(QByteArray& out, std::uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

using CharMap = std::map<std::uint32_t, std::uint32_t>;  // code point -> glyph

// The Unicode mappings of a cmap table, from its format 12 or format 4 subtable.
CharMap ReadCharMap(const QByteArray& cmap) {
    CharMap map;
    // Offsets of the first Unicode subtable of each format, or -1 when there is none.
    int format4 = -1;
    int format12 = -1;
    const int count = Read16(cmap, 2);
    for (int i = 0; i < count; ++i) {
        const int record = 4 + 8 * i;
        const unsigned platform = Read16(cmap, record);
        const unsigned encoding = Read16(cmap, record + 2);
        const int offset = static_cast<int>(Read32(cmap, record + 4));
        // Platform 0 is Unicode. Platform 3 with encoding 1 is the BMP and with encoding 10 the
        // full repertoire.
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode) continue;
        const unsigned format = Read16(cmap, offset);
        if (format == 12 && format12 < 0) format12 = offset;
        if (format == 4 && format4 < 0) format4 = offset;
    }
    // Format 12 is preferred because it can reach past the BMP, which format 4 cannot.
    if (format12 >= 0) {
        // The group count sits at offset 12. Groups of 12 bytes (first code, last code, first
        // glyph) start at offset 16.
        const std::uint32_t groups = Read32(cmap, format12 + 12);
        // Groups of a sound table neither overlap nor leave the code space: a table that maps
        // more than the whole of it is no table to copy.
        std::uint64_t mapped = 0;
        for (std::uint32_t g = 0; g < groups; ++g) {
            const int at = format12 + 16 + static_cast<int>(g) * 12;
            // An empty map makes FontWithAnsiControlGlyphs give up on the font.
            if (at + 12 > cmap.size()) return {};
            const std::uint32_t first = Read32(cmap, at);
            const std::uint32_t last = Read32(cmap, at + 4);
            const std::uint32_t glyph = Read32(cmap, at + 8);
            // For example, a group with first 0x41, last 0x5A and glyph 36 adds 26 and maps A to
            // 36 through Z to 61.
            mapped += std::uint64_t{last} - first + 1;
            if (last < first || last > 0x10FFFF || mapped > 0x110000) return {};
            for (std::uint32_t c = first; c <= last; ++c) map[c] = glyph + (c - first);
        }
        return map;
    }
    if (format4 < 0) return map;
    // segCountX2 is at offset 6. endCode starts at 14, and a two-byte pad precedes startCode.
    // idDelta and idRangeOffset follow, each 2 bytes per segment.
    const int segments = Read16(cmap, format4 + 6) / 2;
    const int ends = format4 + 14;
    const int starts = ends + 2 * segments + 2;
    const int deltas = starts + 2 * segments;
    const int ranges = deltas + 2 * segments;
    for (int s = 0; s < segments; ++s) {
        const unsigned end = Read16(cmap, ends + 2 * s);
        const unsigned start = Read16(cmap, starts + 2 * s);
        const unsigned delta = Read16(cmap, deltas + 2 * s);
        const unsigned range = Read16(cmap, ranges + 2 * s);
        // Code 0xFFFF is skipped, as it belongs to the closing segment.
        for (unsigned c = start; c <= end && c != 0xFFFF; ++c) {
            unsigned glyph;
            if (range == 0) {
                // The delta is added modulo 65536. For example, c 0x41 with delta 0xFFE3 gives 65
                // + 65507 - 65536 = 36.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // A non-zero idRangeOffset is a byte distance from its own slot to the glyph index
                // entry for `start`. Each code after `start` moves 2 bytes further.
                glyph = Read16(cmap, ranges + 2 * s + static_cast<int>(range + 2 * (c - start)));
                if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
            }
            // Glyph 0 is the missing glyph and stays unmapped.
            if (glyph != 0) map[c] = glyph;
        }
    }
    return map;
}

// One format 12 subtable, listed for both Unicode platforms.
QByteArray WriteCharMap(const CharMap& map) {
    std::vector<std::uint32_t> groups;  // first, last, glyph
    for (const auto& [c, glyph] : map) {
        // Extends the last group while both code and glyph rise by one. For example, 0x41 to 36
        // and then 0x42 to 37 join, while 0x43 to 40 opens a new group.
        if (!groups.empty() && groups[groups.size() - 2] + 1 == c &&
            groups.back() + (c - groups[groups.size() - 3]) == glyph) {
            groups[groups.size() - 2] = c;
        } else {
            groups.insert(groups.end(), {c, c, glyph});
        }
    }
    const std::uint32_t count = static_cast<std::uint32_t>(groups.size() / 3);
    QByteArray out;
    // The header holds version 0 and two encoding records. Both point at offset 20, which is 4
    // header bytes plus 2 records of 8 bytes.
    Put16(out, 0);
    Put16(out, 2);
    for (const unsigned platform : {0u, 3u}) {
        Put16(out, platform);
        Put16(out, platform == 0 ? 4 : 10);
        Put32(out, 20);
    }
    // Format, a reserved field, the length (16 header bytes plus 12 per group), language 0 and the
    // group count.
    Put16(out, 12);
    Put16(out, 0);
    Put32(out, 16 + 12 * count);
    Put32(out, 0);
    Put32(out, count);
    for (const std::uint32_t value : groups) Put32(out, value);
    return out;
}

// A name table that calls the font `family`, keeping the source's copyright and licence.
QByteArray WriteNames(const QByteArray& source, const QString& family) {
    std::vector<std::pair<unsigned, QByteArray>> names;  // name id, UTF-16BE text
    const auto utf16 = [](const QString& text) {
        QByteArray bytes;
        for (const QChar c : text) Put16(bytes, c.unicode());
        return bytes;
    };
    const int count = Read16(source, 2);
    const int strings = Read16(source, 4);
    for (int i = 0; i < count; ++i) {
        const int record = 6 + 12 * i;
        const unsigned id = Read16(source, record + 6);
        const bool kept = id == 0 || id == 7 || id == 13 || id == 14;
        // Only Windows Unicode BMP records are kept, so their text is already UTF-16BE like the
        // names added below.
        if (!kept || Read16(source, record) != 3 || Read16(source, record + 2) != 1) continue;
        const int length = Read16(source, record + 8);
        const int offset = strings + Read16(source, record + 10);
        // A record whose text runs past the table is dropped rather than copied short.
        if (offset + length > source.size()) continue;
        names.emplace_back(id, source.mid(offset, length));
    }
    // Spaces are removed for name id 6, so "Tolvane Sans" becomes "TolvaneSans".
    QString postscript = family;
    postscript.remove(QLatin1Char(' '));
    names.emplace_back(1, utf16(family));
    names.emplace_back(2, utf16(QStringLiteral("Regular")));
    names.emplace_back(3, utf16(family));
    names.emplace_back(4, utf16(family));
    names.emplace_back(6, utf16(postscript));
    // Records are ordered by name id, and the stable sort keeps the source's order among equal
    // ids.
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    QByteArray out;
    QByteArray text;
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(names.size()));
    // The string storage starts after 6 header bytes and 12 per record. With 7 records that is 90.
    Put16(out, static_cast<unsigned>(6 + 12 * names.size()));
    for (const auto& [id, bytes] : names) {
        Put16(out, 3);
        Put16(out, 1);
        Put16(out, 0x409);
        Put16(out, id);
        Put16(out, static_cast<unsigned>(bytes.size()));
        // Each offset counts from the start of the string storage, where the texts are laid end to
        // end.
        Put16(out, static_cast<unsigned>(text.size()));
        text.append(bytes);
    }
    return out + text;
}

QByteArray Tag(const char* tag) {
    return QByteArray(tag, 4);
}

}  // namespace

QByteArray FontWithAnsiControlGlyphs(const QRawFont& source, const QString& family) {
    if (!source.isValid()) return {};
    std::map<QByteArray, QByteArray> tables;
    for (const char* tag :
         {"OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea", "hmtx", "kern", "loca",
          "maxp", "name", "post", "prep", "CFF ", "GDEF", "GPOS", "GSUB"}) {
        const QByteArray table = source.fontTable(tag);
        if (!table.isEmpty()) tables[Tag(tag)] = table;
    }
    // True means TrueType outlines. Without them, a CFF table must be present instead.
    const bool outlines = tables.count(Tag("glyf")) && tables.count(Tag("loca"));
    for (const char* needed : {"cmap", "head", "hhea", "hmtx", "maxp", "name", "post"}) {
        if (!tables.count(Tag(needed))) return {};
    }
    if (!outlines && !tables.count(Tag("CFF "))) return {};

    CharMap map = ReadCharMap(tables[Tag("cmap")]);
    if (map.empty()) return {};
    // Each defined byte in 0x80..0x9F gets the glyph of its cp1252 character if the font has one.
    // For example, 0x80 takes the euro sign's glyph.
    for (unsigned byte = 0x80; byte < 0xA0; ++byte) {
        const char32_t character = Windows1252ToUnicode(static_cast<unsigned char>(byte));
        if (character == byte) continue;  // undefined in the code page: stays a control
        const auto glyph = map.find(character);
        if (glyph != map.end()) map[byte] = glyph->second;
    }
    tables[Tag("cmap")] = WriteCharMap(map);
    tables[Tag("name")] = WriteNames(tables[Tag("name")], family);

    // The directory's search fields use the largest power of two not above the count. With 17
    // tables that gives 16, selector 4, search range 256 and range shift 272 - 256 = 16.
    const unsigned count = static_cast<unsigned>(tables.size());
    unsigned power = 1;
    unsigned selector = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    QByteArray font;
    // The sfnt version is 1.0 for TrueType outlines and the CFF tag otherwise.
    Put32(font, outlines ? 0x00010000u : 0x4F54544Fu);
    Put16(font, count);
    Put16(font, power * 16);
    Put16(font, selector);
    Put16(font, count * 16 - power * 16);
    // Table data begins after the 12-byte header and one 16-byte directory entry per table.
    std::uint32_t offset = 12 + 16 * count;
    QByteArray body;
    // The std::map yields tags in byte order, so the directory comes out sorted by tag.
    for (auto& [tag, table] : tables) {
        std::uint32_t sum = 0;
        while (table.size() % 4 != 0) table.append('\0');
        for (int i = 0; i < table.size(); i += 4) sum += Read32(table, i);
        font.append(tag);
        Put32(font, sum);
        Put32(font, offset + static_cast<std::uint32_t>(body.size()));
        Put32(font, static_cast<std::uint32_t>(table.size()));
        body.append(table);
    }
    return font + body;
}

QFont FormFont() {
    QFont font{QString::fromLatin1(kRequested)};
    font.setPixelSize(11);
    return font;
}

void InstallFormFont() {
    // Only the first call does anything.
    static bool installed = false;
    if (installed) return;
    installed = true;
    // When the real font is installed, no substitute is needed.
    if (QFontDatabase::families().contains(QLatin1String(kRequested))) return;
    QFont twin{QString::fromLatin1(kMetricTwin)};
    twin.setPixelSize(11);
    const QByteArray font =
        FontWithAnsiControlGlyphs(QRawFont::fromFont(twin), QString::fromLatin1(kStandIn));
    // This is the family the twin actually resolves to, used if the built font is empty or cannot
    // be registered.
    QString family = QFontInfo(twin).family();
    if (!font.isEmpty() && QFontDatabase::addApplicationFontFromData(font) >= 0) {
        family = QString::fromLatin1(kStandIn);
    }
    // Makes any QFont that asks for the requested family draw with the chosen one.
    QFont::insertSubstitution(QString::fromLatin1(kRequested), family);
}

}  // namespace tolvane
