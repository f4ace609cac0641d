#pragma once

#include <QString>
#include <string>

#include "text_rules/display_text.h"

namespace tolvane {

// The caption of a window that holds the file `name`, shown as readable text whatever its bytes.
inline QString DocumentCaption(const std::string& name) {
    return QStringLiteral("Tolvane: ") + DisplayText(name);
}

}  // namespace tolvane
