// A part of a split proof (a subproblem), as a file of its own.
#include "io/qaplib_text.h"
#include "io/split_files.h"
#include "io/split_sealed_json.h"

namespace tolvane {
namespace {

using split_json::TFieldReader;
using split_json::TJson;

constexpr const char* kSubproblemFormat = "tolvane-subproblem";

}  // namespace

std::string SubproblemText(const TSubproblem& part) {
  TJson json = split_json::Heading(kSubproblemFormat, QapChecksum(part.Instance));
  split_json::PutPart(json, part.Split, part.Index, part.Count, part.Fixed, part.UpperObjective);
  json["bound_objective"] = part.BoundObjective;
  json["placed"] = part.Placed;
  json["problem"] = FormatQaplibText(part.Instance);
  return SealedText(json.dump(1) + "\n");
}

TResult<TSubproblem, TSplitFault> ParseSubproblem(std::string_view text, const std::string& name) {
  auto json = split_json::OpenSealed(text, name, kSubproblemFormat);
  if (!json) return json.Failure();
  TFieldReader read;
  TSubproblem part;
  read.GetProblem(*json, name, part.Instance);
  read.GetHex(*json, "split", part.Split);
  read.GetPartOf(*json, part.Index, part.Count);
  if (!read.Ok()) return read.Failure(name);
  read.GetFixed(*json, part.Instance.Size, part.Fixed);
  read.Get(*json, "upper_objective", part.UpperObjective);
  read.Get(*json, "bound_objective", part.BoundObjective);
  // Files written before the split said how many it placed: none, as they were proved.
  if (read.Ok() && json->contains("placed")) {
    read.Get(*json, "placed", part.Placed);
    if (read.Ok() && (part.Placed < 0 || part.Placed > static_cast<int>(part.Fixed.size()))) {
      read.Fail("\"placed\" is outside 0 .. " + std::to_string(part.Fixed.size()));
    }
  }
  if (!read.Ok()) return read.Failure(name);
  return part;
}

}  // namespace tolvane
