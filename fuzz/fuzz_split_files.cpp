// The readers of a split or saved proof's files (part, manifest, result line, checkpoint) on
// arbitrary bytes: none
// may crash, and whatever one accepts, written again, reads back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "io/split_files.h"

namespace tolvane::fuzz {
namespace {

void CheckPart(std::string_view text) {
  const auto part = ParseSubproblem(text, "part");
  if (!part) return;
  const auto again = ParseSubproblem(SubproblemText(*part), "again");
  FUZZ_CHECK(again, "an accepted part does not read back: " + again.Message());
  FUZZ_CHECK(QapChecksum(again->Instance) == QapChecksum(part->Instance), "the problem changed");
  FUZZ_CHECK(again->Fixed == part->Fixed && again->Index == part->Index &&
                 again->Count == part->Count && again->UpperObjective == part->UpperObjective &&
                 again->BoundObjective == part->BoundObjective,
             "the part's fields changed");
}

void CheckManifest(std::string_view text) {
  const auto manifest = ParseManifest(text, "manifest");
  if (!manifest) return;
  const auto again = ParseManifest(ManifestText(*manifest), "again");
  FUZZ_CHECK(again, "an accepted manifest does not read back: " + again.Message());
  FUZZ_CHECK(again->Placement == manifest->Placement && again->Fixed == manifest->Fixed &&
                 again->Parts.size() == manifest->Parts.size() &&
                 again->UpperObjective == manifest->UpperObjective,
             "the manifest's fields changed");
}

void CheckResult(std::string_view text) {
  const auto result = ParseSubproblemResult(text, "result");
  if (!result) return;
  const auto again = ParseSubproblemResult(SubproblemResultLine(*result), "again");
  FUZZ_CHECK(again, "an accepted result does not read back: " + again.Message());
  FUZZ_CHECK(again->Index == result->Index && again->Count == result->Count &&
                 again->Complete == result->Complete &&
                 again->BoundObjective == result->BoundObjective &&
                 again->Objective == result->Objective && again->Placement == result->Placement,
             "the result's fields changed");
}

void CheckCheckpoint(std::string_view text) {
  const auto checkpoint = ParseCheckpoint(text, "checkpoint");
  if (!checkpoint) return;
  const auto again = ParseCheckpoint(CheckpointText(*checkpoint), "again");
  FUZZ_CHECK(again, "an accepted checkpoint does not read back: " + again.Message());
  FUZZ_CHECK(again->Placement == checkpoint->Placement &&
                 again->Objective == checkpoint->Objective &&
                 again->Open.size() == checkpoint->Open.size(),
             "the checkpoint's fields changed");
}

int CheckText(std::string_view text) {
  CheckPart(text);
  CheckManifest(text);
  CheckResult(text);
  CheckCheckpoint(text);
  return 0;
}

}  // namespace
}  // namespace tolvane::fuzz

FUZZ_TEXT_TARGET(tolvane::fuzz::CheckText)
