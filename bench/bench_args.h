// The command-line arguments of the measuring programs.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace tolvane::bench {

// The whole of text as a T, or nothing (a trailing character, a sign where T has none, too
// large).
template <class T>
std::optional<T> Parse(std::string_view text) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tolvane::bench
