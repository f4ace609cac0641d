#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "document/save_pipeline.h"

namespace tolvane {

// A save as the window asks for one: of `text` to `target`, keeping `source` in the ".bak" when
// given.
inline SaveRequest Save(const std::string& target, std::optional<std::string> source,
                        std::string_view text = "new", FileFormat format = FileFormat::Unix) {
    SaveRequest request;
    request.target = target;
    request.backup_source = std::move(source);
    request.format = format;
    request.text = text;
    return request;
}

}  // namespace tolvane
