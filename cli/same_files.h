#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::cli {

// For each name, the earlier names whose conversion touches a file its own conversion touches:
// the same file under any name, or one's ".bak" being the other ("tolvane-convert --unix *"
// in a folder of earlier backups). Those must be done first, as one after the other would do
// them; at once, one could back up or convert the other's half-written state.
// `new_files`, where given, is as long as `names`: a non-empty new_files[i] is where the text of
// names[i] goes (-n), which is then only read. `sizes`, where given, gets the size of each name
// that is a regular file, links followed (0 for any other), from the same look at it;
// `backups_absent`, where given, whether the ".bak" of each name's file was surely absent then (a
// listing of its folder had none), which spares its conversion a look: a guess, never a promise.
std::vector<std::vector<std::size_t>> EarlierOverlaps(
    const std::vector<std::string>& names, const std::vector<std::string>* new_files = nullptr,
    std::vector<std::uint64_t>* sizes = nullptr, std::vector<bool>* backups_absent = nullptr);

}  // namespace tolvane::cli
