// The window's second «Пуск» on one problem: two searches with the bound beside, the second from
// the first's placement, as «Улучшение размещения» runs them (every usable core, seed 1 then 2),
// with the relaxation beside the second going on from where the first ended (warm) or starting
// afresh (cold). Prints each run's objective (QAPLIB's value), the bound the window shows (the
// higher of the runs' so far), the method, the relaxation's steps and the gap the window shows, (L
// - bound) / bound.
//
// Usage: second_search FILE warm|cold [--seconds S]
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "io/problem_reader.h"
#include "run/run_control.h"
#include "usecases/search_placement.h"

namespace {

using namespace tolvane;

std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !(value > 0)) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[2] : "";
  std::optional<double> seconds = 5.0;
  if (argc == 5 && std::string_view(argv[3]) == "--seconds") seconds = ParseSeconds(argv[4]);
  if ((argc != 3 && argc != 5) || (mode != "warm" && mode != "cold") || !seconds) {
    std::cerr << "usage: second_search FILE warm|cold [--seconds S]\n";
    return 2;
  }
  const auto read = ReadProblemFile(argv[1]);
  if (!read) {
    std::cerr << "second_search: " << read.Message() << "\n";
    return 1;
  }
  TSearchRequest request;
  request.Threads = ThreadCount(std::nullopt);
  std::int64_t shown = 0;
  for (int k = 1; k <= 2; ++k) {
    request.Seed = static_cast<std::uint64_t>(k);
    TRunControl run(*seconds);
    const auto found = SearchPlacement(read->Instance, request, run);
    if (!found) {
      std::cerr << "second_search: " << found.Message() << "\n";
      return 1;
    }
    shown = k == 1 ? found->BoundObjective : std::max(shown, found->BoundObjective);
    const double gap =
        100.0 * static_cast<double>(found->Objective - shown) / static_cast<double>(shown);
    std::printf(
        "run %d %s threads %d: objective %lld bound %lld (this run %lld, %s) steps %d gap %.2f "
        "%%\n",
        k, mode.c_str(), request.Threads, static_cast<long long>(found->Objective),
        static_cast<long long>(shown), static_cast<long long>(found->BoundObjective),
        found->BoundMethod.c_str(), found->DnnState ? found->DnnState->Steps : 0, gap);
    request.Start = found->Placement;
    if (mode == "warm") request.WarmDnn = found->DnnState;
  }
  return 0;
}
