// The command line's wildcards on Windows. cmd and PowerShell hand `*.txt` to the program as it
// was typed; the C runtime of most Windows programs expands it before main, and ours must too.
#include "os/win32.h"  // first: the other Windows headers need it
//
#include <shellapi.h>

#include <algorithm>
#include <cwchar>

#include "os/process.h"

namespace tolvane::os {

namespace {

struct Argument {
    std::wstring text;
    bool wild = false;  // holds a `*` or `?` outside double quotes
};

// The command line split by the rules the C runtime and CommandLineToArgvW follow, knowing for
// each `*` and `?` whether it stood in quotes: backslashes are plain unless a run of them comes
// before a double quote (2n give n and the quote is one; 2n + 1 give n and a plain quote), and
// within quotes "" is a plain quote. The program's own name ends at the first blank outside
// quotes and knows no escapes.
std::vector<Argument> Split(const wchar_t* line) {
    const std::wstring s = line;
    const std::size_t n = s.size();
    std::size_t i = 0;
    for (bool quoted = false; i < n && (quoted || (s[i] != L' ' && s[i] != L'\t')); ++i) {
        if (s[i] == L'"') quoted = !quoted;
    }
    std::vector<Argument> arguments;
    for (;;) {
        while (i < n && (s[i] == L' ' || s[i] == L'\t')) ++i;
        if (i >= n) break;
        Argument argument;
        bool quoted = false;
        while (i < n && (quoted || (s[i] != L' ' && s[i] != L'\t'))) {
            const wchar_t c = s[i];
            if (c == L'\\') {
                std::size_t end = i;
                while (end < n && s[end] == L'\\') ++end;
                const std::size_t count = end - i;
                if (end < n && s[end] == L'"') {
                    argument.text.append(count / 2, L'\\');
                    if (count % 2 == 1) {
                        argument.text += L'"';
                        ++end;
                    }
                } else {
                    argument.text.append(count, L'\\');
                }
                i = end;
            } else if (c == L'"') {
                if (quoted && i + 1 < n && s[i + 1] == L'"') {
                    argument.text += L'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                if (!quoted && (c == L'*' || c == L'?')) argument.wild = true;
                argument.text += c;
                ++i;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

std::wstring Upper(std::wstring text) {
    if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// `*` any run, `?` any one character; both already upper-cased.
bool Matches(const wchar_t* pattern, const wchar_t* name) {
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name != L'\0') {
        if (*pattern == L'?' || (*pattern != L'*' && *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (*pattern == L'*') {
            star = pattern++;
            resume = name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == L'*') ++pattern;
    return *pattern == L'\0';
}

// The names in `argument`'s folder that its last part matches, each with the folder part as it
// was typed, sorted as Windows lists them (letter case aside); none when the folder part itself
// holds a wildcard, which the C runtime does not expand either.
std::vector<std::wstring> Expanded(const std::wstring& argument) {
    std::size_t split = argument.find_last_of(L"\\/");
    if (split == std::wstring::npos && argument.size() >= 2 && argument[1] == L':') split = 1;
    const std::wstring folder = split == std::wstring::npos ? L"" : argument.substr(0, split + 1);
    std::wstring pattern = Upper(argument.substr(folder.size()));
    if (folder.find_first_of(L"*?") != std::wstring::npos || pattern.empty()) return {};
    // "*.*" is every name, a dot or none, as it has been since DOS.
    if (pattern == L"*.*") pattern = L"*";
    std::wstring search;
    if (SystemPath(folder + L"*", &search) != 0) return {};
    WIN32_FIND_DATAW found;
    const HANDLE listing = ::FindFirstFileExW(search.c_str(), FindExInfoBasic, &found,
                                              FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) return {};
    std::vector<std::wstring> names;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        // Matched against the long name alone: the system's own match also takes the 8.3 short
        // name, by which "*.txt" finds "notes.txt~".
        if (Matches(pattern.c_str(), Upper(name).c_str())) names.push_back(name);
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring upper_a = Upper(a);
        const std::wstring upper_b = Upper(b);
        return upper_a != upper_b ? upper_a < upper_b : a < b;
    });
    for (std::wstring& name : names) name = folder + name;
    return names;
}

}  // namespace

std::vector<std::string> CommandLineArgumentsExpanded(int argc, char** argv) {
    std::vector<std::string> plain = CommandLineArguments(argc, argv);
    const std::vector<Argument> split = Split(::GetCommandLineW());
    // Where the two readings of the line disagree, nothing is expanded: a name is never made up
    // from a misread argument.
    if (split.size() != plain.size()) return plain;
    for (std::size_t i = 0; i < split.size(); ++i) {
        if (ToUtf8(split[i].text) != plain[i]) return plain;
    }
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < split.size(); ++i) {
        const std::vector<std::wstring> names =
            split[i].wild ? Expanded(split[i].text) : std::vector<std::wstring>();
        if (names.empty()) {
            arguments.push_back(plain[i]);
            continue;
        }
        for (const std::wstring& name : names) arguments.push_back(ToUtf8(name));
    }
    return arguments;
}

}  // namespace tolvane::os
