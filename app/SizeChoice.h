#pragma once
#include <cstdint>

namespace plotwyn {

/// What the screen-size dialog hands back to the main window.
struct SizeChoice {
    int32_t Columns = 80;
    int32_t Rows = 24;
};

}  // namespace plotwyn
