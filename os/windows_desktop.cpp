#include "os/win32.h"  // first: the other Windows headers need it
//
#include "os/desktop.h"

namespace tolvane::os {

std::optional<std::uint32_t> SystemMenuColour() {
    // COLORREF is 0x00BBGGRR.
    const DWORD bgr = ::GetSysColor(COLOR_MENU);
    return std::uint32_t{GetRValue(bgr)} << 16 | std::uint32_t{GetGValue(bgr)} << 8 |
           GetBValue(bgr);
}

bool UnderWine() {
    // Wine's ntdll exports its version; Windows' has no such function.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tolvane::os
