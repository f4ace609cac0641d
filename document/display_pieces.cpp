/*
 * Cuts very long lines into display pieces and translates positions between the shown text and the
 * editor text. PieceCuts picks where a display break (a lone LF) goes. DisplayBreaks::Scan takes
 * those breaks out of a shown text and records, in ascending order, the text position each stood
 * at. TextPosition, ShownAfter and ShownBefore then map positions by binary search over that list.
 * Scan must run before any lookup, and again whenever the shown text changes, since the lookups
 * read only the list it left.
 */
#include "document/display_pieces.h"

#include <algorithm>
#include <cstring>

namespace tolvane {

std::vector<std::size_t> PieceCuts(std::string_view text, std::size_t longest_whole,
                                   std::size_t piece) {
    std::vector<std::size_t> cuts;
    const char* const data = text.data();
    for (std::size_t start = 0; start < text.size();) {
        const void* found = std::memchr(data + start, '\n', text.size() - start);
        // `next` is where the following line starts, just past its LF, or the text's end for a
        // last line with no LF.
        const std::size_t next =
            found == nullptr ? text.size() : static_cast<const char*>(found) - data + 1;
        // The line's content, its CR LF left out.
        std::size_t end = found == nullptr ? next : next - 1;
        // A lone CR is only left out at the line's end, so a cut never falls between a CR and its
        // LF.
        if (end > start && data[end - 1] == '\r') --end;
        if (end - start > longest_whole) {
            // A line from 0 to 10000 of ASCII with no spaces, piece 4096, gets cuts at 4096 and
            // 8192; each next cut is measured from the adjusted one.
            for (std::size_t at = start + piece; at < end;) {
                // A cut after a space keeps words whole on screen.
                const std::size_t near = std::min(end, at + kPieceSlack);
                // Only the first space in [at, near) is taken, so a cut moves at most kPieceSlack
                // bytes forward.
                if (const void* space = std::memchr(data + at, ' ', near - at)) {
                    at = static_cast<const char*>(space) - data + 1;
                }
                // A character has three continuation bytes at most; past that they are bytes of
                // their own (Windows-1252), and a cut may go anywhere.
                for (int k = 0;
                     k < 3 && at < end && (static_cast<unsigned char>(data[at]) & 0xC0) == 0x80;
                     ++k) {
                    ++at;
                }
                // Moving past a space or continuation bytes may reach the line's end, where no cut
                // goes.
                if (at >= end) break;
                cuts.push_back(at);
                at += piece;
            }
        }
        start = next;
    }
    return cuts;
}

std::string WithoutDisplayBreaks(std::string_view shown, char before) {
    std::string text;
    text.reserve(shown.size());
    char previous = before;
    for (const char c : shown) {
        // `previous` carries across the loop, and `before` stands in for the byte ahead of
        // shown[0], so a leading LF after an unseen CR stays in the text.
        if (c != '\n' || previous == '\r') text += c;
        previous = c;
    }
    return text;
}

void DisplayBreaks::Scan(std::string_view shown, std::string* text) {
    cuts_.clear();
    text->clear();
    text->reserve(shown.size());
    const char* const data = shown.data();
    std::size_t copied = 0;
    for (std::size_t at = 0; at < shown.size();) {
        const void* found = std::memchr(data + at, '\n', shown.size() - at);
        if (found == nullptr) break;
        const std::size_t lf = static_cast<const char*>(found) - data;
        at = lf + 1;
        // A LF at shown[0] counts as a break here, as IsDisplayBreak has no byte before it to
        // check.
        if (!IsDisplayBreak(shown, lf)) continue;
        text->append(data + copied, lf - copied);
        copied = lf + 1;
        // The break's text position is the length of text copied so far.
        cuts_.push_back(text->size());
    }
    text->append(data + copied, shown.size() - copied);
}

std::size_t DisplayBreaks::TextPosition(std::size_t shown) const {
    // Break i stands at shown position cuts_[i] + i.
    std::size_t low = 0, high = cuts_.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        // `low` ends as the number of breaks shown before `shown`. With cuts_ {5, 9}, the breaks
        // stand at shown 5 and 10; shown 11 gives 11 - 2 = 9, and shown 10 gives 10 - 1 = 9.
        if (cuts_[mid] + mid < shown) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return shown - low;
}

std::size_t DisplayBreaks::ShownAfter(std::size_t text) const {
    // upper_bound counts breaks at text positions up to `text` inclusive. With cuts_ {5, 9}, text
    // 5 gives 6, just past the break.
    return text + static_cast<std::size_t>(std::upper_bound(cuts_.begin(), cuts_.end(), text) -
                                           cuts_.begin());
}

std::size_t DisplayBreaks::ShownBefore(std::size_t text) const {
    // lower_bound leaves out breaks at `text` itself. With cuts_ {5, 9}, text 5 gives 5, the
    // break's own shown position.
    return text + static_cast<std::size_t>(std::lower_bound(cuts_.begin(), cuts_.end(), text) -
                                           cuts_.begin());
}

}  // namespace tolvane
