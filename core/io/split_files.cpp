/*
 * Writes and reads the JSON files of a proof that is split into parts (parts, manifest, results)
 * and of checkpoints, and merges results into one verdict. Writers build an ordered object and
 * seal it with a hash of its own text. Readers pass through Open, which checks nesting, format,
 * version and hash, then fetch fields with helpers that throw TBadField, which the parsers turn
 * into a Corrupt fault. Elements and positions count from 0 in memory and from 1 in the files.
 * TProofMerge gathers results call by call, and its verdict can be asked for at any point.
 */
#include "io/split_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "io/file_io.h"
#include "io/problem_reader.h"
#include "io/qaplib_text.h"

namespace tolvane {
namespace {

using TJson = nlohmann::ordered_json;

// The values of the "format" field. Open compares it with the one its caller expects, so a
// manifest given to ParseSubproblem ends as OtherFormat and not as a missing field.
constexpr const char* kSubproblemFormat = "tolvane-subproblem";
constexpr const char* kManifestFormat = "tolvane-split";
constexpr const char* kResultFormat = "tolvane-subproblem-result";
constexpr const char* kCheckpointFormat = "tolvane-checkpoint";

// A field that is missing or of the wrong kind: the whole file is refused.
struct TBadField {
  // The fault alone; the parsers put the file's name in front of it.
  std::string What;
};

// Takes a field only in its own JSON kind, without conversions: 1 is not a boolean, 2.0 is not a
// whole number and "5" is not a number. Whole numbers must also fit T.
template <typename T>
T Field(const TJson& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end()) throw TBadField{std::string("no field \"") + key + "\""};
  if constexpr (std::is_same_v<T, bool>) {
    if (!found->is_boolean()) throw TBadField{std::string("\"") + key + "\" is not true or false"};
  } else if constexpr (std::is_integral_v<T>) {
    if (!found->is_number_integer()) {
      throw TBadField{std::string("\"") + key + "\" is not a whole number"};
    }
    // The JSON parser keeps non-negative integers as unsigned and negative ones as signed, so the
    // two are compared apart. For int, 3000000000 is unsigned and fails against 2147483647 here,
    // while -3000000000 is signed and fails against the minimum below.
    const auto value = found->get<std::int64_t>();
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      throw TBadField{std::string("\"") + key + "\" is out of range"};
    }
    if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (!found->is_number_unsigned() &&
         value > static_cast<std::int64_t>(std::numeric_limits<T>::max()))) {
      throw TBadField{std::string("\"") + key + "\" is out of range"};
    }
    return static_cast<T>(found->is_number_unsigned()
                              ? static_cast<std::int64_t>(found->get<std::uint64_t>())
                              : value);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!found->is_number()) throw TBadField{std::string("\"") + key + "\" is not a number"};
  } else {
    if (!found->is_string()) throw TBadField{std::string("\"") + key + "\" is not text"};
  }
  return found->get<T>();
}

// Positions counted from 1 in the file, from 0 here; a permutation of size elements.
std::vector<int> PlacementField(const TJson& json, const char* key, int size) {
  const auto found = json.find(key);
  if (found == json.end() || !found->is_array()) {
    throw TBadField{std::string("no list \"") + key + "\""};
  }
  std::vector<int> placement;
  std::vector<char> seen(static_cast<std::size_t>(size), 0);
  for (const TJson& item : *found) {
    // Both limits are tested on 64 bits before the cast to int below, which could otherwise cut a
    // large number down to one that looks valid.
    if (!item.is_number_integer() || item.get<std::int64_t>() < 1 ||
        item.get<std::int64_t>() > size) {
      throw TBadField{std::string("\"") + key + "\" holds a position outside 1 .. " +
                      std::to_string(size)};
    }
    const int position = static_cast<int>(item.get<std::int64_t>()) - 1;
    // Reads the mark and sets it in one step. For size 3 the list [2, 3, 1] becomes 1, 2, 0, while
    // [2, 2, 1] stops at its second item.
    if (seen[static_cast<std::size_t>(position)]++) {
      throw TBadField{std::string("\"") + key + "\" uses a position twice"};
    }
    placement.push_back(position);
  }
  // Only a short list fails here: one with more than size items has repeated a position already.
  if (static_cast<int>(placement.size()) != size) {
    throw TBadField{std::string("\"") + key + "\" does not place every element"};
  }
  return placement;
}

TJson PlacementJson(const std::vector<int>& placement) {
  TJson list = TJson::array();
  for (const int position : placement) list.push_back(position + 1);
  return list;
}

// Writes each pair as [element, position], the form FixedField reads back. The pairs keep their
// order, which therefore shows in the hash that SplitIdentity makes.
TJson FixedJson(const TFixedPairs& fixed) {
  TJson list = TJson::array();
  for (const TFixedPair& pair : fixed) list.push_back({pair.Element + 1, pair.Position + 1});
  return list;
}

// Every pin is among the pairs.
bool KeepsAll(const TFixedPairs& pairs, const TFixedPairs& pins) {
  for (const TFixedPair& pin : pins) {
    if (std::find(pairs.begin(), pairs.end(), pin) == pairs.end()) return false;
  }
  return true;
}

// Both numbers of a pair are held within 1 .. size. A caller that does not know n yet passes the
// largest int16 value as size and has to check the pairs against n later.
TFixedPairs FixedField(const TJson& json, int size) {
  const auto found = json.find("fixed");
  if (found == json.end() || !found->is_array()) throw TBadField{"no list \"fixed\""};
  TFixedPairs fixed;
  for (const TJson& pair : *found) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
        !pair[1].is_number_integer() || pair[0].get<std::int64_t>() < 1 ||
        pair[1].get<std::int64_t>() < 1 || pair[0].get<std::int64_t>() > size ||
        pair[1].get<std::int64_t>() > size) {
      throw TBadField{"\"fixed\" holds a pair that is not [element, position] within 1 .. " +
                      std::to_string(size)};
    }
    fixed.push_back({static_cast<int>(pair[0].get<std::int64_t>()) - 1,
                     static_cast<int>(pair[1].get<std::int64_t>()) - 1});
  }
  // The loop looks at each pair by itself; what the pairs must satisfy together is left to
  // CheckFixedPairs, whose message becomes the fault.
  if (const auto checked = CheckFixedPairs(fixed, size); !checked) {
    throw TBadField{checked.Message()};
  }
  return fixed;
}

// FNV-1a on 64 bits: each byte is xored in first and multiplied after, modulo 2^64. The cast to
// unsigned char keeps bytes from 0x80 up from spreading their sign over the upper bits. Files
// already written hold these hashes, so a change here makes Open refuse them.
std::uint64_t Fnv(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Leading zeros are kept, so the text is 16 digits for any value, the length StatedDigest and
// Checked insist on. The array's 17th byte is the terminator.
std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// True when the JSON nests deeper than kMaxSplitFileNesting (strings skipped): checked before
// parsing, so that a file of brackets costs no more than its bytes.
bool NestsTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets behind it are not counted.
      if (c == '\\') {
        ++k;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxSplitFileNesting) return true;
    } else if (c == ']' || c == '}') {
      // A surplus closing bracket takes depth below 0. The parser, which runs afterwards, refuses
      // such text at that bracket.
      --depth;
    }
  }
  return false;
}

constexpr std::string_view kDigestKey = "\"digest\"";

// The digest a sealed text states, when its last field is one, and where that field starts.
std::optional<std::pair<std::string, std::size_t>> StatedDigest(std::string_view text) {
  // Searches from the end and then demands that nothing but the digest, the closing brace and
  // blanks follows. A "digest" key further up, with other fields after it, is therefore not taken
  // for the seal.
  const std::size_t at = text.rfind(kDigestKey);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t k = at + kDigestKey.size();
  const auto blanks = [&] {
    while (k < text.size() &&
           (text[k] == ' ' || text[k] == '\n' || text[k] == '\r' || text[k] == '\t'))
      ++k;
  };
  blanks();
  if (k >= text.size() || text[k++] != ':') return std::nullopt;
  blanks();
  // k is at the opening quote. Quote, 16 digits and quote make 18 bytes, so the closing quote is
  // at k + 17.
  if (k + 18 > text.size() || text[k] != '"' || text[k + 17] != '"') return std::nullopt;
  const std::string digest(text.substr(k + 1, 16));
  if (digest.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  k += 18;
  blanks();
  if (k >= text.size() || text[k++] != '}') return std::nullopt;
  blanks();
  if (k != text.size()) return std::nullopt;
  // The offset is where the key's quote stands. The text before it, with the comma and any line
  // break, is exactly what SealedText hashed.
  return std::pair{digest, at};
}

// The JSON object of a file of the given format, or the fault. onOpenNode, when given, takes
// each object of the top-level list "open" as it is parsed, which is then left out of the
// object returned.
TResult<TJson, TSplitFault> Open(std::string_view text, const std::string& name, const char* format,
                                 const std::function<void(TJson&)>& onOpenNode = {}) {
  if (NestsTooDeep(text)) {
    return {TSplitFault::Corrupt, name + ": not a file of the split: its JSON nests deeper than " +
                                      std::to_string(kMaxSplitFileNesting) + " levels"};
  }
  const bool inOpen = static_cast<bool>(onOpenNode);
  std::string topKey;
  // The last argument turns exceptions off, so a syntax error gives a discarded value, which is
  // tested below. The callback hears of each key and each finished value, and a value for which it
  // returns false is left out of the result.
  TJson json = TJson::parse(
      text,
      [&](int depth, TJson::parse_event_t event, TJson& parsed) {
        if (!inOpen) return true;
        // Keys of the outermost object arrive at depth 1. An object in a list under such a key
        // ends at depth 2, and its own keys arrive at depth 3, so they do not overwrite topKey.
        if (event == TJson::parse_event_t::key && depth == 1) topKey = parsed.get<std::string>();
        if (event == TJson::parse_event_t::object_end && depth == 2 && topKey == "open") {
          // Dropping the node right after it is taken spares holding a long list twice. This
          // happens before format, version and hash are checked, so the caller must not use the
          // nodes until Open has succeeded.
          onOpenNode(parsed);
          return false;
        }
        return true;
      },
      false);
  if (json.is_discarded() || !json.is_object()) {
    return {TSplitFault::Corrupt, name + ": not a complete JSON object (truncated or damaged)"};
  }
  const auto kind = json.find("format");
  if (kind == json.end() || !kind->is_string() || kind->get<std::string>() != format) {
    return {TSplitFault::OtherFormat, name + ": not a file of kind \"" + format + "\""};
  }
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_integer() ||
      version->get<std::int64_t>() != kSplitFormatVersion) {
    return {TSplitFault::OtherFormat,
            name + ": version " + (version == json.end() ? "none" : version->dump()) +
                ", this program reads version " + std::to_string(kSplitFormatVersion) +
                " (make the file again with this program)"};
  }
  // Looked at after format and version, so that a file of another kind or version is reported as
  // that and not as damaged.
  const auto stated = StatedDigest(text);
  if (!stated) return {TSplitFault::Corrupt, name + ": no checksum of its content at its end"};
  if (Hex(Fnv(text.substr(0, stated->second))) != stated->first) {
    return {TSplitFault::Corrupt,
            name + ": damaged or edited: its content does not match its checksum"};
  }
  return json;
}

// For fields that hold a hash as Hex writes it: upper-case digits or another length are refused,
// since such fields are later compared as text.
std::string Checked(const TJson& json, const char* key) {
  const std::string text = Field<std::string>(json, key);
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
    throw TBadField{std::string("\"") + key + "\" is not 16 hex digits"};
  }
  return text;
}

TJson NodeJson(const TFixedPairs& fixed, std::int64_t bound) {
  return {{"fixed", FixedJson(fixed)}, {"bound_objective", bound}};
}

// The pairs of a node of the split's tree other than the pins, as the path from the root: the
// free coordinate of each level in turn. Empty when they do not follow the order.
std::optional<std::vector<int>> TreePath(const TSplitManifest& manifest, const TFixedPairs& node) {
  // Say Order is {4, 2}, nothing is pinned and Exchanged is false. Pairs (4, 0) and (2, 7) give
  // the path {0, 7}, and (4, 0) alone gives {0}. (2, 7) alone gives none, because level 0 is not
  // filled. Elements and positions must be below n, which FixedField has checked for a parsed
  // manifest.
  const int n = manifest.Size;
  std::vector<int> byLevelItem(static_cast<std::size_t>(n), -1);  // Order's item -> other side
  std::vector<char> pinned(static_cast<std::size_t>(n), 0);
  for (const TFixedPair& pin : manifest.Fixed) pinned[static_cast<std::size_t>(pin.Element)] = 1;
  std::size_t placed = 0;
  for (const TFixedPair& pair : node) {
    // Leaves pinned elements out of the path by element alone. Whether the node puts them where
    // the pins do is settled by KeepsAll below.
    if (pinned[static_cast<std::size_t>(pair.Element)]) continue;
    // A level settles one element and branches over positions; when exchanged, it settles one
    // position and branches over elements.
    const int item = manifest.Exchanged ? pair.Position : pair.Element;
    const int other = manifest.Exchanged ? pair.Element : pair.Position;
    if (byLevelItem[static_cast<std::size_t>(item)] >= 0) return std::nullopt;
    byLevelItem[static_cast<std::size_t>(item)] = other;
    ++placed;
  }
  // Each node keeps the pins.
  if (!KeepsAll(node, manifest.Fixed)) return std::nullopt;
  // Keeps the loop below within Order.
  if (placed > manifest.Order.size()) return std::nullopt;
  std::vector<int> path;
  // The placed pairs fill that many different items, so once the first placed levels are all found
  // filled, no pair can belong to a deeper level or to an item outside Order.
  for (std::size_t level = 0; level < placed; ++level) {
    const int other = byLevelItem[static_cast<std::size_t>(manifest.Order[level])];
    if (other < 0) return std::nullopt;
    path.push_back(other);
  }
  return path;
}

// Checks that parts, dropped and equivalent nodes are the leaves of one tree that holds every
// placement keeping the pins: every node is a leaf or has all its children. An error or "".
std::string CoverageFault(const TSplitManifest& manifest) {
  // Works in two passes: the listed nodes are first gathered by their paths, then the tree is
  // walked from the root to see that they cover it without overlap.
  const int n = manifest.Size;
  std::map<std::vector<int>, std::string> leaves;  // path -> what it is, for messages
  const auto add = [&](const TFixedPairs& fixed, const std::string& what) -> std::string {
    const auto path = TreePath(manifest, fixed);
    if (!path) return what + " is not a node of the split's tree";
    if (!leaves.emplace(*path, what).second) return what + " stands twice in the split's tree";
    return "";
  };
  for (std::size_t k = 0; k < manifest.Parts.size(); ++k) {
    const std::string what = "part " + std::to_string(k + 1);
    // Parts have to lie at full depth, while dropped and equivalent nodes may end higher up. A
    // part without a path passes this test and is reported by add.
    if (const auto path = TreePath(manifest, manifest.Parts[k].Fixed);
        path && path->size() != manifest.Order.size()) {
      return what + " is not at the split's depth";
    }
    if (auto fault = add(manifest.Parts[k].Fixed, what); !fault.empty()) return fault;
  }
  for (std::size_t k = 0; k < manifest.Dropped.size(); ++k) {
    if (auto fault = add(manifest.Dropped[k].Fixed, "dropped node " + std::to_string(k + 1));
        !fault.empty())
      return fault;
  }
  for (std::size_t k = 0; k < manifest.Equivalent.size(); ++k) {
    const std::string what = "equivalent node " + std::to_string(k + 1);
    // At the root, an equivalent node would cover the whole tree by itself, with no part searched
    // and no bound to rest on.
    if (const auto path = TreePath(manifest, manifest.Equivalent[k]); path && path->empty()) {
      return what + " is the root";
    }
    if (auto fault = add(manifest.Equivalent[k], what); !fault.empty()) return fault;
  }
  // The free coordinates of each level: positions (elements when exchanged) not pinned.
  std::vector<char> pinnedOther(static_cast<std::size_t>(n), 0);
  for (const TFixedPair& pin : manifest.Fixed) {
    pinnedOther[static_cast<std::size_t>(manifest.Exchanged ? pin.Element : pin.Position)] = 1;
  }
  std::size_t reached = 0;
  std::vector<int> path;
  std::vector<char> used = pinnedOther;
  std::string fault;
  // Stops at a listed node and otherwise tries each free coordinate in turn. With n = 3, one level
  // and no pins, {0}, {1} and {2} must all be listed; if {2} is not, the walk ends there with the
  // fault. Since the first gap ends it, each inner node it completes has a listed one below, so
  // the cost follows the number of listed nodes and not the size of the full tree.
  const std::function<bool()> visit = [&]() -> bool {
    if (leaves.count(path)) {
      ++reached;
      return true;
    }
    if (path.size() == manifest.Order.size()) {
      fault = "the split's tree leaves a node uncovered";
      return false;
    }
    for (int other = 0; other < n; ++other) {
      if (used[static_cast<std::size_t>(other)]) continue;
      used[static_cast<std::size_t>(other)] = 1;
      path.push_back(other);
      // path and used are put back after the call whatever it returns, so the next coordinate
      // starts from the same state.
      const bool covered = visit();
      path.pop_back();
      used[static_cast<std::size_t>(other)] = 0;
      if (!covered) return false;
    }
    return true;
  };
  if (!visit()) return fault;
  // The walk does not look below a listed node, so one that lies there is never counted. With {0}
  // and {0, 2} listed, only {0} is reached and the counts differ.
  if (reached != leaves.size()) return "a node of the split lies below another";
  return "";
}

}  // namespace

// Hashes n, then the first matrix, then the second, each value as eight bytes from the lowest up.
// The result depends on the numbers alone, not on the machine's byte order or on how the problem
// was laid out in its file.
std::string QapChecksum(const TQapInstance& instance) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  const auto mix = [&hash](std::int64_t value) {
    for (int k = 0; k < 8; ++k) {
      hash ^= static_cast<std::uint64_t>(value >> (8 * k)) & 0xff;
      hash *= 0x100000001b3ull;
    }
  };
  mix(instance.Size);
  for (const std::int64_t c : instance.Connections) mix(c);
  for (const std::int64_t d : instance.Distances) mix(d);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Takes the text of an object with at least one field and adds the digest as its last. From
// {"a":1} the body becomes {"a":1, with the comma; that is hashed, and "digest":"..."} is put
// behind it. Fields must not be added or reformatted afterwards, as the hash covers each byte
// before the digest's key.
std::string SealedText(const std::string& objectText) {
  const bool endsLine = !objectText.empty() && objectText.back() == '\n';
  std::string body = objectText.substr(0, objectText.rfind('}'));
  while (!body.empty() && (body.back() == ' ' || body.back() == '\n')) body.pop_back();
  // JSON writes a line break inside a string as an escape, so a real one in the body means that
  // the object was dumped with indentation.
  const bool indented = body.find('\n') != std::string::npos;
  body += indented ? ",\n " : ",";
  const std::string digest = Hex(Fnv(body));
  return body +
         (indented ? "\"digest\": \"" + digest + "\"\n}" : "\"digest\":\"" + digest + "\"}") +
         (endsLine ? "\n" : "");
}

// Hashes a compact dump of what defines the split. The problem enters through its checksum; file
// names, the placement, dropped and equivalent nodes stay out, so renaming a part's file keeps the
// identity. The order of the keys is part of the hash, and the items of Order go in counted from
// 0, unlike in the manifest. ParseManifest compares the identity a file states with this one, so a
// change here makes it refuse manifests already written.
std::string SplitIdentity(const TSplitManifest& manifest) {
  TJson json;
  json["checksum"] = manifest.Checksum;
  json["depth"] = manifest.Depth;
  json["fixed"] = FixedJson(manifest.Fixed);
  json["upper_objective"] = manifest.UpperObjective;
  json["root_bound_objective"] = manifest.RootBoundObjective;
  json["exchanged"] = manifest.Exchanged;
  json["order"] = manifest.Order;
  TJson parts = TJson::array();
  for (const auto& part : manifest.Parts)
    parts.push_back(NodeJson(part.Fixed, part.BoundObjective));
  json["parts"] = parts;
  return Hex(Fnv(json.dump()));
}

std::string CheckpointText(const TCheckpoint& checkpoint) {
  TJson json;
  json["format"] = kCheckpointFormat;
  json["version"] = kSplitFormatVersion;
  json["checksum"] = QapChecksum(checkpoint.Instance);
  json["fixed"] = FixedJson(checkpoint.Fixed);
  json["objective"] = checkpoint.Objective;
  json["placement"] = PlacementJson(checkpoint.Placement);
  json["bound_objective"] = checkpoint.BoundObjective;
  // Left out when there is none; ParseCheckpoint takes a missing field the same way.
  if (checkpoint.UpperObjective) json["upper_objective"] = *checkpoint.UpperObjective;
  json["nodes"] = checkpoint.Nodes;
  json["seconds"] = checkpoint.Seconds;
  TJson open = TJson::array();
  for (const auto& node : checkpoint.Open)
    open.push_back(NodeJson(node.Fixed, node.BoundObjective));
  json["open"] = open;
  json["problem"] = FormatQaplibText(checkpoint.Instance);
  return SealedText(json.dump() + "\n");
}

namespace {

// The problem a file holds, checked against the checksum it states.
TQapInstance ProblemField(const TJson& json, const std::string& name) {
  // Goes through the general problem reader with its default limits, since n is not known from
  // elsewhere at this point.
  const auto problem = ReadProblemBytes(Field<std::string>(json, "problem"), name);
  if (!problem) throw TBadField{"its problem: " + problem.Message()};
  // The digest at the end covers the bytes of this one file. The checksum covers the problem's
  // numbers, and it is what ties a result to its problem when results are merged.
  if (Field<std::string>(json, "checksum") != QapChecksum(problem->Instance)) {
    throw TBadField{"the checksum does not match the problem it holds"};
  }
  return problem->Instance;
}

// A proof can go on from the checkpoint: its fields agree with each other. An error or "".
std::string CheckpointFault(const TCheckpoint& checkpoint) {
  // The objective is computed anew from the problem and the placement, so the stated one cannot
  // drift from what the placement gives.
  if (QapObjective(checkpoint.Instance, checkpoint.Placement) != checkpoint.Objective ||
      !KeepsFixedPairs(checkpoint.Placement, checkpoint.Fixed)) {
    return "the placement's length or pins do not match it";
  }
  if (checkpoint.BoundObjective > checkpoint.Objective) {
    return "its bound lies above its best placement's objective";
  }
  // With nothing left open there is no search to raise the bound any more. Together with the test
  // above, the bound then has to equal the objective.
  if (checkpoint.Open.empty() && checkpoint.BoundObjective < checkpoint.Objective) {
    return "no subtree is open, yet its bound lies below its best placement's objective";
  }
  std::set<std::vector<std::pair<int, int>>> seen;
  for (std::size_t k = 0; k < checkpoint.Open.size(); ++k) {
    const auto& node = checkpoint.Open[k];
    const std::string what = "open subtree " + std::to_string(k + 1);
    if (!KeepsAll(node.Fixed, checkpoint.Fixed)) return what + " does not keep the pins";
    std::vector<std::pair<int, int>> pairs;  // in the order of their elements
    for (const TFixedPair& pair : node.Fixed) pairs.emplace_back(pair.Element, pair.Position);
    // Two nodes that list the same pairs in a different order are the same subtree; sorted, they
    // compare equal.
    std::sort(pairs.begin(), pairs.end());
    if (!seen.insert(std::move(pairs)).second) return what + " is open twice";
  }
  return "";
}

}  // namespace

TResult<TCheckpoint, TSplitFault> ParseCheckpoint(std::string_view text, const std::string& name) {
  TCheckpoint checkpoint;
  // takeNode runs inside the JSON parser, so it only notes the first fault and ignores later
  // nodes. The fault is raised after Open has accepted the file, which lets a damaged file be
  // reported as damaged first.
  std::optional<std::string> nodeFault;
  const auto takeNode = [&](TJson& node) {
    if (nodeFault) return;
    try {
      // The size is not known yet: positions are checked against it once the problem is read.
      checkpoint.Open.push_back({FixedField(node, std::numeric_limits<std::int16_t>::max()),
                                 Field<std::int64_t>(node, "bound_objective")});
    } catch (const TBadField& bad) {
      nodeFault = bad.What;
    }
  };
  auto json = Open(text, name, kCheckpointFormat, takeNode);
  if (!json) return json.Failure();
  try {
    if (nodeFault) throw TBadField{"\"open\": " + *nodeFault};
    checkpoint.Instance = ProblemField(*json, name);
    const int n = checkpoint.Instance.Size;
    checkpoint.Fixed = FixedField(*json, n);
    checkpoint.Objective = Field<std::int64_t>(*json, "objective");
    checkpoint.Placement = PlacementField(*json, "placement", n);
    checkpoint.BoundObjective = Field<std::int64_t>(*json, "bound_objective");
    if (json->contains("upper_objective")) {
      checkpoint.UpperObjective = Field<std::int64_t>(*json, "upper_objective");
    }
    checkpoint.Nodes = Field<std::uint64_t>(*json, "nodes");
    checkpoint.Seconds = Field<double>(*json, "seconds");
    const auto open = json->find("open");
    // Open has taken the objects out of this list, so a sound list is empty here. Whatever is left
    // is an entry that is not an object.
    if (open == json->end() || !open->is_array() || !open->empty()) {
      throw TBadField{"no list \"open\" of subtrees"};
    }
    // The second check of the nodes, now against the real n; while parsing they were only held to
    // the int16 range.
    for (const auto& node : checkpoint.Open) {
      if (const auto checked = CheckFixedPairs(node.Fixed, n); !checked) {
        throw TBadField{"\"open\": " + checked.Message()};
      }
    }
    // Comes last because it needs the placement, the pins and the open nodes to be within the size
    // of the problem already.
    if (const std::string fault = CheckpointFault(checkpoint); !fault.empty()) {
      throw TBadField{fault};
    }
    return checkpoint;
  } catch (const TBadField& bad) {
    return {TSplitFault::Corrupt, name + ": " + bad.What};
  }
}

// Each part holds the whole problem beside its pins, so ParseSubproblem gets by without the
// manifest.
std::string SubproblemText(const TSubproblem& part) {
  TJson json;
  json["format"] = kSubproblemFormat;
  json["version"] = kSplitFormatVersion;
  json["checksum"] = QapChecksum(part.Instance);
  json["split"] = part.Split;
  json["index"] = part.Index;
  json["count"] = part.Count;
  json["fixed"] = FixedJson(part.Fixed);
  json["upper_objective"] = part.UpperObjective;
  json["bound_objective"] = part.BoundObjective;
  json["placed"] = part.Placed;
  json["problem"] = FormatQaplibText(part.Instance);
  return SealedText(json.dump(1) + "\n");
}

std::string ManifestText(const TSplitManifest& manifest) {
  TJson json;
  json["format"] = kManifestFormat;
  json["version"] = kSplitFormatVersion;
  json["checksum"] = manifest.Checksum;
  // Worked out from the manifest's other fields at the time of writing, so it cannot fall behind
  // them.
  json["split"] = SplitIdentity(manifest);
  json["n"] = manifest.Size;
  json["depth"] = manifest.Depth;
  json["fixed"] = FixedJson(manifest.Fixed);
  json["upper_objective"] = manifest.UpperObjective;
  json["placement"] = PlacementJson(manifest.Placement);
  json["root_bound_objective"] = manifest.RootBoundObjective;
  json["exchanged"] = manifest.Exchanged;
  // Counted from 1 here but from 0 in SplitIdentity; ParseManifest converts the items back before
  // it compares identities.
  TJson order = TJson::array();
  for (const int item : manifest.Order) order.push_back(item + 1);
  json["order"] = order;
  TJson parts = TJson::array();
  for (const auto& part : manifest.Parts) {
    parts.push_back({{"file", part.File},
                     {"fixed", FixedJson(part.Fixed)},
                     {"bound_objective", part.BoundObjective}});
  }
  json["parts"] = parts;
  TJson dropped = TJson::array();
  for (const auto& node : manifest.Dropped)
    dropped.push_back(NodeJson(node.Fixed, node.BoundObjective));
  json["dropped"] = dropped;
  TJson equivalent = TJson::array();
  for (const auto& node : manifest.Equivalent) equivalent.push_back({{"fixed", FixedJson(node)}});
  json["equivalent"] = equivalent;
  json["problem"] = FormatQaplibText(manifest.Instance);
  return SealedText(json.dump(1) + "\n");
}

// Gives one compact line without a line break at its end. SealedText keeps it that way because the
// dump holds no line break either.
std::string SubproblemResultLine(const TSubproblemResult& result) {
  TJson json;
  json["format"] = kResultFormat;
  json["version"] = kSplitFormatVersion;
  json["checksum"] = result.Checksum;
  json["split"] = result.Split;
  json["index"] = result.Index;
  json["count"] = result.Count;
  json["fixed"] = FixedJson(result.Fixed);
  json["upper_objective"] = result.UpperObjective;
  json["part_bound_objective"] = result.PartBoundObjective;
  json["complete"] = result.Complete;
  json["bound_objective"] = result.BoundObjective;
  // The two fields go together: ParseSubproblemResult refuses either one without the other.
  if (result.Objective) {
    json["objective"] = *result.Objective;
    json["placement"] = PlacementJson(result.Placement);
  }
  json["nodes"] = result.Nodes;
  json["seconds"] = result.Seconds;
  return SealedText(json.dump());
}

TResult<TSubproblem, TSplitFault> ParseSubproblem(std::string_view text, const std::string& name) {
  auto json = Open(text, name, kSubproblemFormat);
  if (!json) return json.Failure();
  try {
    TSubproblem part;
    part.Instance = ProblemField(*json, name);
    part.Split = Checked(*json, "split");
    part.Count = Field<int>(*json, "count");
    part.Index = Field<int>(*json, "index");
    if (part.Count < 1 || part.Index < 1 || part.Index > part.Count) {
      throw TBadField{"part " + std::to_string(part.Index) + " of " + std::to_string(part.Count)};
    }
    // Read before "placed", whose upper limit is the length of this list.
    part.Fixed = FixedField(*json, part.Instance.Size);
    part.UpperObjective = Field<std::int64_t>(*json, "upper_objective");
    part.BoundObjective = Field<std::int64_t>(*json, "bound_objective");
    // Files written before the split said how many it placed: none, as they were proved.
    if (json->contains("placed")) {
      part.Placed = Field<int>(*json, "placed");
      if (part.Placed < 0 || part.Placed > static_cast<int>(part.Fixed.size())) {
        throw TBadField{"\"placed\" is outside 0 .. " + std::to_string(part.Fixed.size())};
      }
    }
    return part;
  } catch (const TBadField& bad) {
    return {TSplitFault::Corrupt, name + ": " + bad.What};
  }
}

// The order of the steps matters. n is matched with the problem before it sizes any list, the pins
// and Exchanged are read before Order is checked against them, and the identity and the coverage
// come last because they need the whole manifest.
TResult<TSplitManifest, TSplitFault> ParseManifest(std::string_view text, const std::string& name) {
  auto json = Open(text, name, kManifestFormat);
  if (!json) return json.Failure();
  try {
    TSplitManifest manifest;
    manifest.Instance = ProblemField(*json, name);
    // Needs no test of its form: ProblemField has just found it equal to the checksum of the
    // problem.
    manifest.Checksum = Field<std::string>(*json, "checksum");
    manifest.Size = Field<int>(*json, "n");
    const int n = manifest.Size;
    if (n != manifest.Instance.Size) throw TBadField{"\"n\" is not the size of its problem"};
    manifest.Depth = Field<int>(*json, "depth");
    if (manifest.Depth < 0) throw TBadField{"\"depth\" is below 0"};
    manifest.Fixed = FixedField(*json, n);
    manifest.UpperObjective = Field<std::int64_t>(*json, "upper_objective");
    manifest.Placement = PlacementField(*json, "placement", n);
    // Verdict starts from this placement and objective without computing them again, so they have
    // to agree here.
    if (QapObjective(manifest.Instance, manifest.Placement) != manifest.UpperObjective ||
        !KeepsFixedPairs(manifest.Placement, manifest.Fixed)) {
      throw TBadField{"the placement's length or pins do not match it"};
    }
    manifest.RootBoundObjective = Field<std::int64_t>(*json, "root_bound_objective");
    manifest.Exchanged = Field<bool>(*json, "exchanged");
    const auto order = json->find("order");
    if (order == json->end() || !order->is_array()) throw TBadField{"no list \"order\""};
    // Pinned items are marked beforehand, so in the loop below a pinned item and a repeated one
    // are caught by the same test.
    std::vector<char> inOrder(static_cast<std::size_t>(n), 0);
    for (const auto& pin : manifest.Fixed) {
      inOrder[static_cast<std::size_t>(manifest.Exchanged ? pin.Position : pin.Element)] = 1;
    }
    for (const TJson& item : *order) {
      // The range is tested first, as the item then serves as an index into inOrder.
      if (!item.is_number_integer() || item.get<std::int64_t>() < 1 ||
          item.get<std::int64_t>() > n || inOrder[item.get<std::size_t>() - 1]++) {
        throw TBadField{"\"order\" holds an item twice, a pinned one or one outside 1 .. " +
                        std::to_string(n)};
      }
      manifest.Order.push_back(item.get<int>() - 1);
    }
    if (static_cast<int>(manifest.Order.size()) > manifest.Depth) {
      throw TBadField{"\"order\" is longer than the depth"};
    }
    // Returns a copy of the list. The loops below bind it directly in their range, which keeps the
    // copy alive until the loop ends.
    const auto list = [&](const char* key) {
      const auto found = json->find(key);
      if (found == json->end() || !found->is_array()) {
        throw TBadField{std::string("no list \"") + key + "\""};
      }
      for (const TJson& item : *found) {
        if (!item.is_object()) throw TBadField{std::string("\"") + key + "\" holds a non-object"};
      }
      return *found;
    };
    for (const TJson& part : list("parts")) {
      manifest.Parts.push_back({Field<std::string>(part, "file"), FixedField(part, n),
                                Field<std::int64_t>(part, "bound_objective")});
    }
    for (const TJson& node : list("dropped")) {
      manifest.Dropped.push_back(
          {FixedField(node, n), Field<std::int64_t>(node, "bound_objective")});
      // A node may be left unsearched only if it can hold nothing shorter than the best placement.
      // A bound equal to that objective is enough.
      if (manifest.Dropped.back().BoundObjective < manifest.UpperObjective) {
        throw TBadField{"dropped node " + std::to_string(manifest.Dropped.size()) +
                        "'s bound lies below the best placement's objective"};
      }
    }
    for (const TJson& node : list("equivalent")) manifest.Equivalent.push_back(FixedField(node, n));
    // Shows that pins, order, bounds and parts are those the identity was made from, so results
    // that carry the same identity belong to this split.
    if (Checked(*json, "split") != SplitIdentity(manifest)) {
      throw TBadField{"\"split\" is not the identity of the split it describes"};
    }
    if (const std::string fault = CoverageFault(manifest); !fault.empty()) throw TBadField{fault};
    return manifest;
  } catch (const TBadField& bad) {
    return {TSplitFault::Corrupt, name + ": " + bad.What};
  }
}

// A result holds no problem, so only its agreement with itself is checked here. Comparing it with
// the problem and the split is left to TProofMerge::Add, which can do so fully only with a
// manifest.
TResult<TSubproblemResult, TSplitFault> ParseSubproblemResult(std::string_view text,
                                                              const std::string& name) {
  auto json = Open(text, name, kResultFormat);
  if (!json) return json.Failure();
  try {
    TSubproblemResult result;
    result.Checksum = Checked(*json, "checksum");
    result.Split = Checked(*json, "split");
    result.Count = Field<int>(*json, "count");
    result.Index = Field<int>(*json, "index");
    if (result.Count < 1 || result.Index < 1 || result.Index > result.Count) {
      throw TBadField{"part " + std::to_string(result.Index) + " of " +
                      std::to_string(result.Count)};
    }
    result.Fixed = FixedField(*json, std::numeric_limits<std::int16_t>::max());
    result.UpperObjective = Field<std::int64_t>(*json, "upper_objective");
    result.PartBoundObjective = Field<std::int64_t>(*json, "part_bound_objective");
    result.Complete = Field<bool>(*json, "complete");
    result.BoundObjective = Field<std::int64_t>(*json, "bound_objective");
    if (json->contains("objective")) {
      result.Objective = Field<std::int64_t>(*json, "objective");
      const auto placement = json->find("placement");
      if (placement == json->end() || !placement->is_array()) {
        throw TBadField{"an objective without its placement"};
      }
      // The list's own length stands in for n, so this shows only that it is a permutation of that
      // many elements. Add compares the length with the manifest's size.
      result.Placement = PlacementField(*json, "placement", static_cast<int>(placement->size()));
      if (!KeepsFixedPairs(result.Placement, result.Fixed)) {
        throw TBadField{"the placement does not keep the part's pins"};
      }
    } else if (json->contains("placement")) {
      throw TBadField{"a placement without its objective"};
    }
    result.Nodes = Field<std::uint64_t>(*json, "nodes");
    result.Seconds = Field<double>(*json, "seconds");
    return result;
  } catch (const TBadField& bad) {
    return {TSplitFault::Corrupt, name + ": " + bad.What};
  }
}

TResult<std::string, TSplitFault> ReadSplitFile(const std::filesystem::path& path) {
  file_io::TFileDescriptor file;
  if (const int error = file_io::OpenForReading(path, file)) {
    return {TSplitFault::Unreadable, file_io::OpenFailureText(path, error)};
  }
  std::string bytes;
  bool tooLarge = false;
  // Reading stops just past the limit, so a file that is far larger, or a pipe that does not end,
  // is refused without being read to its end.
  if (const int error = file_io::ReadAll(file.get(), bytes, kMaxSplitFileBytes, tooLarge)) {
    return {TSplitFault::Unreadable, file_io::ReadFailureText(path, error)};
  }
  if (tooLarge) {
    return {TSplitFault::Unreadable, path.string() + " is larger than " +
                                         std::to_string(kMaxSplitFileBytes >> 20) +
                                         " MiB, more than any file of a split or checkpoint holds"};
  }
  return bytes;
}

namespace {

std::string Length(std::int64_t objective) {
  // Twice L, as the files keep it: L itself, with ".5" for an odd objective.
  std::string text = std::to_string(objective / 2);
  // Division drops the sign when the half rounds to 0, so it is put back by hand: 7 gives 3.5, -3
  // gives -1.5 and -1 gives -0.5.
  if (objective % 2 != 0) text = (objective < 0 && objective / 2 == 0 ? "-" : "") + text + ".5";
  return text;
}

}  // namespace

// Makes all its tests before it records the result, so a refused one does not change the merge.
// Index has to lie within 1 .. Count, as ParseSubproblemResult ensures.
TResult<void, TSplitFault> TProofMerge::Add(const TSubproblemResult& result,
                                            const std::string& name) {
  const auto refuse = [&](const std::string& why) -> TResult<void, TSplitFault> {
    return {TSplitFault::OtherProblem, name + ": " + why};
  };
  // An empty checksum_ marks the first call. With a manifest the reference values come from it;
  // without one the first result sets them, and later results are measured against that one.
  if (checksum_.empty()) {
    checksum_ = manifest_ ? manifest_->Checksum : result.Checksum;
    split_ = manifest_ ? SplitIdentity(*manifest_) : result.Split;
    count_ = manifest_ ? static_cast<int>(manifest_->Parts.size()) : result.Count;
    parts_.resize(static_cast<std::size_t>(count_));
  }
  if (result.Checksum != checksum_)
    return refuse("made from another problem than the files before it");
  if (result.Split != split_) {
    return refuse(manifest_ ? "from another split of the problem than the manifest"
                            : "from another split of the problem than the files before it");
  }
  if (result.Count != count_) {
    return refuse("from a split into " + std::to_string(result.Count) + " parts, not " +
                  std::to_string(count_));
  }
  // Count has just been matched, so an index within 1 .. Count lies within parts_ and, with a
  // manifest, within its list of parts.
  auto& state = parts_[static_cast<std::size_t>(result.Index - 1)];
  if (manifest_) {
    const auto& part = manifest_->Parts[static_cast<std::size_t>(result.Index - 1)];
    if (result.Fixed != part.Fixed) {
      return refuse("its pins are not those of part " + std::to_string(result.Index));
    }
    // A part proved from a higher bound than the split's stops at the first placement below
    // it, having searched nothing.
    if (result.PartBoundObjective != part.BoundObjective) {
      return refuse("proved from another bound than part " + std::to_string(result.Index) +
                    "'s in the manifest");
    }
    // A lower cut-off than the split's is let through. It can leave the part with a weaker bound,
    // which Verdict then takes into account.
    if (result.UpperObjective > manifest_->UpperObjective) {
      return refuse("searched below L " + Length(result.UpperObjective) +
                    ", above the split's best placement");
    }
    if (result.Objective) {
      if (static_cast<int>(result.Placement.size()) != manifest_->Size) {
        return refuse("its placement has " + std::to_string(result.Placement.size()) +
                      " elements, the problem " + std::to_string(manifest_->Size));
      }
      if (QapObjective(manifest_->Instance, result.Placement) != *result.Objective) {
        return refuse("its placement's length is not the stated one");
      }
    }
  } else if (state && state->Fixed != result.Fixed) {
    return refuse("its pins are not those of part " + std::to_string(result.Index) +
                  " in the files before it");
  }
  ++results_;
  // On a tie the placement that came first stays.
  if (result.Objective && (!objective_ || *result.Objective < *objective_)) {
    objective_ = result.Objective;
    placement_ = result.Placement;
  }
  // A complete part holds no placement below its cut-off but the one it found; an open one
  // none below its bound.
  const bool found = result.Objective && *result.Objective < result.UpperObjective;
  // With a cut-off of 100, a complete part that found 90 gives 90, and one that found nothing
  // below 100 gives 100. A part that is still open gives its own bound, say 84, whatever it has
  // found.
  const std::int64_t lower = !result.Complete ? result.BoundObjective
                             : found          ? *result.Objective
                                              : result.UpperObjective;
  // A complete result replaces an open one even if its bound is lower, and among complete ones the
  // higher bound wins. Open results only raise the bound of a part that is still open; after a
  // complete one they change nothing.
  if (!state) {
    state = TPartState{result.Complete, lower, result.UpperObjective, result.Fixed};
  } else if (result.Complete && (!state->Complete || lower > state->Lower)) {
    *state = TPartState{true, lower, result.UpperObjective, result.Fixed};
  } else if (!state->Complete) {
    state->Lower = std::max(state->Lower, lower);
  }
  return {};
}

TMergeVerdict TProofMerge::Verdict() const {
  TMergeVerdict verdict;
  const int count = manifest_ ? static_cast<int>(manifest_->Parts.size()) : count_;
  verdict.Parts = count;
  // The split's own placement is the one to beat, so with a manifest there is an objective even
  // before any result is added.
  if (manifest_) {
    verdict.Objective = manifest_->UpperObjective;
    verdict.Placement = manifest_->Placement;
  }
  if (objective_ && (!verdict.Objective || *objective_ < *verdict.Objective)) {
    verdict.Objective = objective_;
    verdict.Placement = placement_;
  }
  // The bound: the least over every part (its results' best bound, else the split's), the
  // dropped nodes and the best placement.
  bool known = true;
  // Starting from the best objective keeps the bound from rising above it.
  std::optional<std::int64_t> least = verdict.Objective;
  const TPartState* lowPart = nullptr;  // a done part whose cut-off keeps the bound down
  int lowIndex = 0;
  for (int index = 1; index <= count; ++index) {
    const std::size_t at = static_cast<std::size_t>(index - 1);
    // parts_ is empty until the first Add, so its size is tested too. A manifest without results
    // then simply lists each part as missing.
    const TPartState* state = at < parts_.size() && parts_[at] ? &*parts_[at] : nullptr;
    if (!state || !state->Complete) verdict.Missing.push_back(index);
    std::optional<std::int64_t> lower;
    if (manifest_) lower = manifest_->Parts[at].BoundObjective;
    // The split's bound and the result's both hold for the part, so the higher one counts.
    if (state) lower = lower ? std::max(*lower, state->Lower) : state->Lower;
    // Happens only without a manifest, for a part that has no result. The merge then has no bound
    // to state, but the loop goes on to list the missing parts.
    if (!lower) {
      known = false;
      continue;
    }
    // Notes the first such part for the message. If the best objective is 100 and a part was done
    // with a cut-off of 90 and found nothing, it vouches for 90 at most unless the manifest's
    // bound is higher, and the message names L 45.
    if (state && state->Complete && verdict.Objective && *lower < *verdict.Objective && !lowPart) {
      lowPart = state;
      lowIndex = index;
    }
    least = least ? std::min(*least, *lower) : *lower;
  }
  if (manifest_) {
    for (const auto& node : manifest_->Dropped) least = std::min(*least, node.BoundObjective);
    // The root's bound holds for the whole problem, so it can lift the least of the parts: with 80
    // from the parts, 86 at the root and 100 as the best objective, the result is 86. The inner
    // minimum keeps it from passing the best objective.
    least = std::max(*least, std::min(*verdict.Objective, manifest_->RootBoundObjective));
  }
  if (known) verdict.BoundObjective = least;
  // A proof needs the manifest, all parts done and a bound that meets the objective, tested in
  // that order. Past the first test there is a manifest, so both values compared further down are
  // set.
  if (!manifest_) {
    verdict.Why = "the manifest is needed to check that the parts cover the problem";
  } else if (!verdict.Missing.empty()) {
    verdict.Why =
        std::to_string(verdict.Missing.size()) + " of " + std::to_string(count) + " parts not done";
  } else if (*verdict.BoundObjective < *verdict.Objective) {
    verdict.Why = lowPart
                      ? "part " + std::to_string(lowIndex) +
                            " looked only for placements shorter than L " + Length(lowPart->Cutoff)
                      : "the bound lies below the best placement";
  } else {
    verdict.Proven = true;
  }
  return verdict;
}

}  // namespace tolvane
