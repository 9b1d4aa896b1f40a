#pragma once
#include <cstddef>
#include <string_view>

#include "terminal/Screen.h"

namespace plotwyn {

/// Where a find in the copy view's text landed.
struct FindResult {
    /// Start of the match; npos when the text holds none.
    size_t Pos = std::string_view::npos;
    /// The search went round the end (or, backwards, the start) of the text to get there.
    bool Wrapped = false;

    bool Found() const { return Pos != std::string_view::npos; }
};

/// The longest text the copy view's find box takes: a whole screen of the largest size. No
/// one looks for more, and a line edit holding a 2 MB paste (32,767 characters, its default
/// limit) takes tens of milliseconds to lay out on every change.
constexpr int MaxFindLength = MaxColumns * MaxRows;

/// Finds `needle` in `text` (Latin-1), ignoring case. Forwards it looks from `from` on,
/// backwards for the last match that starts before `from`; either way it goes round the text
/// when nothing lies on that side. An empty needle finds nothing. Linear in the lengths of
/// text and needle, whatever they hold.
FindResult FindInText(std::string_view text, std::string_view needle, size_t from, bool forward);

}  // namespace plotwyn
