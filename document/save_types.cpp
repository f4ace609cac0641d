#include "document/save_types.h"

#include <utility>

namespace tolvane {

InPlaceFailure::InPlaceFailure(const IoFailure& cause, std::string detail,
                               std::optional<std::string> rescue)
    : IoFailure(cause.WithDetail(std::move(detail))), rescue_(std::move(rescue)) {}

}  // namespace tolvane
