#pragma once

// What the desktop itself says about how the windows look.
#include <cstdint>
#include <optional>

namespace tolvane::os {

// The system's colour for menus as 0xRRGGBB (Windows: COLOR_MENU); none where the system has no
// such setting and the toolkit's style decides.
std::optional<std::uint32_t> SystemMenuColour();

// Whether this is a Windows program running under wine.
bool UnderWine();

}  // namespace tolvane::os
