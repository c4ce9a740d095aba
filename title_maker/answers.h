// The two answers QUELTA reads, taken apart as a line input reads one item: the title text and
// the title colour. An answer that breaks the rules gives nullopt and is asked again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/reals.h"

// Longest title that fits text row 1 with the captured column to its right.
inline constexpr std::size_t longest_title_text = 79;

// The title text held by an answer line of GB2312 bytes; nullopt when it is refused.
std::optional<std::string> title_text_of_answer(std::string_view answer);
// The number held by an answer line; an empty answer is 0; nullopt when it is refused.
std::optional<real> number_of_answer(std::string_view answer);
