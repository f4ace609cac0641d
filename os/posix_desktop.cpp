#include "os/desktop.h"

namespace tolvane::os {

// X11 and Wayland leave menus to the toolkit.
std::optional<std::uint32_t> SystemMenuColour() {
    return std::nullopt;
}

bool UnderWine() {
    return false;
}

}  // namespace tolvane::os
