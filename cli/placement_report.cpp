#include "placement_report.h"

#include <cmath>
#include <cstdio>
#include <iomanip>

#include "bound/lower_bound.h"
#include "run/run_control.h"

namespace tolvane::cli {
namespace {

// How far above the optimum L final can be at most, from the bound, as a note on the bound.
std::string BoundNote(const TPlacementReport& report) {
  if (report.Proven) {
    if (*report.Proven) return "";
  } else if (report.FinalObjective <= report.BoundObjective) {
    return " (L final is optimal)";
  }
  const std::optional<double> gap = GapPercent(report.FinalObjective, report.BoundObjective);
  if (!gap) return "";
  char text[96];
  std::snprintf(text, sizeof text, " (L final is at most %.2f %% above the optimum)", *gap);
  return text;
}

std::vector<std::pair<int, int>> ElementOrderPairs(const std::vector<int>& placement) {
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t i = 0; i < placement.size(); ++i) {
    pairs.emplace_back(static_cast<int>(i), placement[i]);
  }
  return pairs;
}

}  // namespace

std::string BoundMethodText(const std::string& name) {
  if (name == "proof") return "branch and bound";
  if (name == "entries") return "the least and largest entries";
  const TBoundMethodInfo* info = BoundMethodInfoNamed(name);
  return (info != nullptr ? *info : BoundMethodInfo(TBoundMethod::GilmoreLawler)).Text;
}

std::string FixedPairsText(const TFixedPairs& fixed) {
  std::string text;
  for (const TFixedPair& pair : fixed) {
    if (!text.empty()) text += ", ";
    text += std::to_string(pair.Element + 1) + ":" + std::to_string(pair.Position + 1);
  }
  return text;
}

TJson FixedPairsJson(const TFixedPairs& fixed) {
  std::vector<std::pair<int, int>> pairs;
  for (const TFixedPair& pair : fixed) pairs.emplace_back(pair.Element, pair.Position);
  return PairsJson(pairs);
}

void WriteReportText(std::ostream& out, const TPlacementReport& report) {
  out << "Elements: " << report.Size << "\n";
  if (!report.Fixed.empty()) out << "Fixed: " << FixedPairsText(report.Fixed) << "\n";
  out << "L initial: " << ExactLengthNumber(report.InitialObjective) << "\n";
  out << "L ordered: " << ExactLengthNumber(report.OrderedObjective) << "\n";
  if (report.SearchedObjective) {
    out << "L searched: " << ExactLengthNumber(*report.SearchedObjective) << "\n";
  }
  out << "Element  Position\n";
  for (const auto& [element, position] : ElementOrderPairs(report.Placement)) {
    out << std::setw(7) << element + 1 << "  " << std::setw(8) << position + 1 << "\n";
  }
  out << "L final: " << ExactLengthNumber(report.FinalObjective) << "\n";
  if (report.Proven) {
    out << "Optimal: " << (*report.Proven ? "proven" : "not proven");
    if (!*report.Proven && !report.NotProvenWhy.empty()) out << " (" << report.NotProvenWhy << ")";
    out << "\n";
  }
  out << "Lower bound: " << ExactLengthNumber(report.BoundObjective) << BoundNote(report) << "\n";
  out << "Bound by: " << BoundMethodText(report.BoundMethod) << "\n";
  if (!report.BoundNote.empty()) out << "Bound note: " << report.BoundNote << "\n";
  if (!report.Searched) {
    out << "Search: no time to search; the placement is the start's\n";
  }
  if (report.Nodes) {
    out << "Nodes: " << *report.Nodes << "\n";
  } else {
    out << "Iterations: " << report.Iterations << "\n";
  }
  out << "Seconds: " << std::fixed << std::setprecision(3) << report.Seconds << "\n";
  out << std::defaultfloat;
}

TJson ReportJson(const TPlacementReport& report) {
  TJson json;
  json["n"] = report.Size;
  if (!report.Fixed.empty()) json["fixed"] = FixedPairsJson(report.Fixed);
  json["l_initial"] = ExactLengthJson(report.InitialObjective);
  json["l_ordered"] = ExactLengthJson(report.OrderedObjective);
  json["l_final"] = ExactLengthJson(report.FinalObjective);
  json["pairs"] = PairsJson(ElementOrderPairs(report.Placement));
  json["lower_bound"] = ExactLengthJson(report.BoundObjective);
  json["bound_method"] = report.BoundMethod;
  json["optimal"] = report.Proven ? *report.Proven : report.FinalObjective <= report.BoundObjective;
  json["iterations"] = report.Iterations;
  json["seconds"] = std::round(report.Seconds * 1000) / 1000;
  json["seed"] = report.Seed;
  if (!report.BoundNote.empty()) json["bound_note"] = report.BoundNote;
  if (!report.Searched) json["searched"] = false;
  if (report.Proven) json["proven"] = *report.Proven;
  if (report.Nodes) json["nodes"] = *report.Nodes;
  return json;
}

}  // namespace tolvane::cli
