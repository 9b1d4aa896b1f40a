#pragma once
#include <cstddef>
#include <string_view>

namespace plotwyn {

/// Where a find in the copy view's text landed.
struct FindResult {
    /// Start of the match; npos when the text holds none.
    size_t Pos = std::string_view::npos;
    /// The search went round the end (or, backwards, the start) of the text to get there.
    bool Wrapped = false;

    bool Found() const { return Pos != std::string_view::npos; }
};

/// Finds `needle` in `text` (Latin-1), ignoring case. Forwards it looks from `from` on,
/// backwards for the last match that starts before `from`; either way it goes round the text
/// when nothing lies on that side. An empty needle finds nothing.
FindResult FindInText(std::string_view text, std::string_view needle, size_t from, bool forward);

}  // namespace plotwyn
