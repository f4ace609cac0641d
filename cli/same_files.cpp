#include "cli/same_files.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "os/file.h"

namespace tolvane::cli {

namespace {

// Names for the file `name` is or will be: its spelling, and the file it is now, links followed.
std::vector<std::string> KeysOf(const std::string& name, std::uint64_t* size = nullptr) {
    std::vector<std::string> keys{"name:" + name};
    os::FileInfo info;
    if (os::InfoOfPath(name, true, &info) == 0) {
        keys.push_back("file:" + std::to_string(info.device) + ":" + std::to_string(info.inode));
        if (size != nullptr && info.type == os::FileType::Regular)
            *size = static_cast<std::uint64_t>(info.size);
    }
    return keys;
}

}  // namespace

std::vector<std::vector<std::size_t>> EarlierOverlaps(const std::vector<std::string>& names,
                                                      const std::vector<std::string>* new_files,
                                                      std::vector<std::uint64_t>* sizes) {
    std::vector<std::vector<std::size_t>> earlier(names.size());
    if (sizes != nullptr) sizes->assign(names.size(), 0);
    std::unordered_map<std::string, std::size_t> last_touched;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "-") continue;
        std::vector<std::string> keys = KeysOf(names[i], sizes != nullptr ? &(*sizes)[i] : nullptr);
        const bool elsewhere =
            new_files != nullptr && i < new_files->size() && !(*new_files)[i].empty();
        const std::string& written = elsewhere ? (*new_files)[i] : names[i];
        if (elsewhere) {
            for (auto& key : KeysOf(written)) keys.push_back(std::move(key));
        }
        for (auto& key : KeysOf(written + ".bak")) keys.push_back(std::move(key));
        for (const auto& key : keys) {
            const auto [at, fresh] = last_touched.try_emplace(key, i);
            if (fresh) continue;
            if (at->second != i) earlier[i].push_back(at->second);
            at->second = i;
        }
        // Several of its names may be one earlier item's.
        std::sort(earlier[i].begin(), earlier[i].end());
        earlier[i].erase(std::unique(earlier[i].begin(), earlier[i].end()), earlier[i].end());
    }
    return earlier;
}

}  // namespace tolvane::cli
