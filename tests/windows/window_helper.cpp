// What the window's test under wine needs done on the Windows side:
//   window_helper clipboard              prints the clipboard's text in UTF-8
//   window_helper copy TEXT              puts TEXT on the clipboard, to be pasted where typing
//                                        would depend on the keyboard's layout
//   window_helper hold FILE UNTIL        holds FILE open without sharing until the file UNTIL
//                                        exists; prints "held" once it holds it
//   window_helper readonly FILE          sets the read-only attribute of FILE
// Names are UTF-8 and relative to the current folder. Exit status 0 done, 1 failed, 2 usage.
#include <windows.h>
//
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring Wide(const char* utf8) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

int Clipboard() {
    // The owner renders its data on request, which may take a moment under wine.
    for (int attempt = 0; attempt < 50 && !::OpenClipboard(nullptr); ++attempt) ::Sleep(100);
    const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    const auto* text = data != nullptr ? static_cast<const wchar_t*>(::GlobalLock(data)) : nullptr;
    if (text == nullptr) {
        ::CloseClipboard();
        std::fprintf(stderr, "window_helper: no text on the clipboard\n");
        return 1;
    }
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? static_cast<std::size_t>(n) : 1u, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), n, nullptr, nullptr);
    ::GlobalUnlock(data);
    ::CloseClipboard();
    std::fwrite(utf8.data(), 1, utf8.size() - 1, stdout);
    return 0;
}

int Copy(const char* text) {
    const std::wstring wide = Wide(text);
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    const HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (data == nullptr) return 1;
    std::memcpy(::GlobalLock(data), wide.c_str(), bytes);
    ::GlobalUnlock(data);
    for (int attempt = 0; attempt < 50 && !::OpenClipboard(nullptr); ++attempt) ::Sleep(100);
    ::EmptyClipboard();
    const bool set = ::SetClipboardData(CF_UNICODETEXT, data) != nullptr;
    ::CloseClipboard();
    if (!set) {
        std::fprintf(stderr, "window_helper: cannot set the clipboard (%lu)\n", ::GetLastError());
        ::GlobalFree(data);
        return 1;
    }
    return 0;
}

int Hold(const char* name, const char* until) {
    const HANDLE file = ::CreateFileW(Wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "window_helper: cannot open %s (%lu)\n", name, ::GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    const std::wstring stop = Wide(until);
    while (::GetFileAttributesW(stop.c_str()) == INVALID_FILE_ATTRIBUTES) ::Sleep(100);
    ::CloseHandle(file);
    return 0;
}

int ReadOnly(const char* name) {
    if (::SetFileAttributesW(Wide(name).c_str(), FILE_ATTRIBUTE_READONLY)) return 0;
    std::fprintf(stderr, "window_helper: cannot make %s read-only (%lu)\n", name, ::GetLastError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The names arrive in the ANSI code page through argv; the wide command line keeps them whole.
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::string args[4];
    for (int i = 0; i < count && i < 4; ++i) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        args[i].assign(n > 0 ? static_cast<std::size_t>(n - 1) : 0u, '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, args[i].data(), n, nullptr, nullptr);
    }
    (void)argc, (void)argv;
    const std::string what = count > 1 ? args[1] : "";
    if (what == "clipboard" && count == 2) return Clipboard();
    if (what == "copy" && count == 3) return Copy(args[2].c_str());
    if (what == "hold" && count == 4) return Hold(args[2].c_str(), args[3].c_str());
    if (what == "readonly" && count == 3) return ReadOnly(args[2].c_str());
    std::fprintf(stderr,
                 "usage: window_helper clipboard | copy TEXT | hold FILE UNTIL | readonly FILE\n");
    return 2;
}
