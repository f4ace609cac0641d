#include "cli/same_files.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "document/paths.h"
#include "os/file.h"
#include "os/folder.h"

namespace tolvane::cli {

namespace {

// From how many ".bak" names in one folder a listing of the folder costs less than a look at each.
constexpr std::size_t kListedFrom = 32;

std::string FoldedAscii(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// The ".bak" names in the folders that many ".bak" names are asked about in, each as the folder
// lists them (ASCII letters folded, for folders that do not tell case apart): a name not there is
// no file. Not for a folder holding a name beyond ASCII, which such a folder may take for another
// spelling.
class FolderListings {
public:
    // `count`: how many ".bak" names are asked about in each folder.
    explicit FolderListings(const std::map<std::string, std::size_t>& count) {
        for (const auto& [folder, n] : count) {
            if (n < kListedFrom) continue;
            std::vector<std::string> names;
            if (os::NamesInFolder(folder, &names) != 0) continue;
            std::set<std::string> folded;
            bool ascii = true;
            for (const std::string& name : names) {
                ascii = ascii && std::all_of(name.begin(), name.end(), [](char c) {
                            return static_cast<unsigned char>(c) < 0x80;
                        });
                std::string key = FoldedAscii(name);
                if (key.size() >= 4 && key.compare(key.size() - 4, 4, ".bak") == 0)
                    folded.insert(std::move(key));
            }
            if (ascii) listed_.emplace(folder, std::move(folded));
        }
    }
    // Whether `name`, a ".bak" name, is surely no file (as the folder was listed).
    bool Absent(const std::string& name) const {
        const auto at = listed_.find(FolderOf(name));
        return at != listed_.end() && at->second.count(FoldedAscii(BaseName(name))) == 0;
    }

private:
    std::map<std::string, std::set<std::string>> listed_;
};

// Names for the file `name` is or will be: its spelling, and the file it is now, links followed.
std::vector<std::string> KeysOf(const std::string& name, std::uint64_t* size = nullptr,
                                bool absent = false) {
    std::vector<std::string> keys{"name:" + name};
    os::FileInfo info;
    if (!absent && os::InfoOfPath(name, true, &info) == 0) {
        keys.push_back("file:" + std::to_string(info.device) + ":" + std::to_string(info.inode));
        if (size != nullptr && info.type == os::FileType::Regular)
            *size = static_cast<std::uint64_t>(info.size);
    }
    return keys;
}

}  // namespace

std::vector<std::vector<std::size_t>> EarlierOverlaps(const std::vector<std::string>& names,
                                                      const std::vector<std::string>* new_files,
                                                      std::vector<std::uint64_t>* sizes,
                                                      std::vector<bool>* backups_absent) {
    std::vector<std::vector<std::size_t>> earlier(names.size());
    if (sizes != nullptr) sizes->assign(names.size(), 0);
    if (backups_absent != nullptr) backups_absent->assign(names.size(), false);
    const auto written_of = [&](std::size_t i) -> const std::string& {
        const bool elsewhere =
            new_files != nullptr && i < new_files->size() && !(*new_files)[i].empty();
        return elsewhere ? (*new_files)[i] : names[i];
    };
    std::map<std::string, std::size_t> backups_in;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != "-") ++backups_in[FolderOf(written_of(i))];
    }
    const FolderListings listings(backups_in);
    std::unordered_map<std::string, std::size_t> last_touched;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "-") continue;
        std::vector<std::string> keys = KeysOf(names[i], sizes != nullptr ? &(*sizes)[i] : nullptr);
        const std::string& written = written_of(i);
        if (&written != &names[i]) {
            for (auto& key : KeysOf(written)) keys.push_back(std::move(key));
        }
        const std::string backup = written + ".bak";
        const bool absent = listings.Absent(backup);
        if (backups_absent != nullptr) (*backups_absent)[i] = absent;
        for (auto& key : KeysOf(backup, nullptr, absent)) keys.push_back(std::move(key));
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
