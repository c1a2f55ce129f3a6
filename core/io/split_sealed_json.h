// What the files of a split and the checkpoint share: JSON objects with a format name, a
// version and a digest of their content as the last field, and a reader of their fields that
// keeps the first fault instead of throwing.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/split_files.h"
#include "problem/fixed_pairs.h"
#include "problem/qap_instance.h"
#include "problem/result.h"

namespace tolvane::split_json {

using TJson = nlohmann::ordered_json;

// Reads fields of JSON objects. The first field that is missing, of the wrong kind or out of
// range, or the first Fail, is kept as the fault; reads after it leave their targets as they
// are. A parser reads what it needs, checks Ok() before it uses what it read, and returns
// Failure() when a fault was kept.
class TFieldReader {
 public:
  bool Ok() const { return !fault_; }
  // The file refused for the fault kept, named in the message.
  TFailure<TSplitFault> Failure(const std::string& name) const {
    return {TSplitFault::Corrupt, name + ": " + *fault_, {}};
  }
  const std::string& Fault() const { return *fault_; }
  void Fail(std::string what) {
    if (!fault_) fault_ = std::move(what);
  }

  // A whole number that fits T, true or false, a number, or text.
  void Get(const TJson& json, const char* key, bool& into);
  void Get(const TJson& json, const char* key, int& into);
  void Get(const TJson& json, const char* key, std::int64_t& into);
  void Get(const TJson& json, const char* key, std::uint64_t& into);
  void Get(const TJson& json, const char* key, double& into);
  void Get(const TJson& json, const char* key, std::string& into);
  // Text of 16 hex digits (a checksum or an identity).
  void GetHex(const TJson& json, const char* key, std::string& into);
  // Which part of how many ("index" of "count") a file of a split speaks of: 1 .. count.
  void GetPartOf(const TJson& json, int& index, int& count);
  // Positions counted from 1 in the file, from 0 here; a permutation of size elements.
  void GetPlacement(const TJson& json, const char* key, int size, std::vector<int>& into);
  // The list "fixed" of [element, position] pairs within 1 .. size that pass CheckFixedPairs.
  void GetFixed(const TJson& json, int size, TFixedPairs& into);
  // The problem the file holds ("problem"), checked against the checksum it states.
  void GetProblem(const TJson& json, const std::string& name, TQapInstance& into);
  // The list under key, every item an object; null when there is none (a fault is kept).
  const TJson* GetObjects(const TJson& json, const char* key);

 private:
  template <typename T>
  void GetWhole(const TJson& json, const char* key, T& into);
  // The field, when it is there and no fault was kept; otherwise null (the fault kept).
  const TJson* Find(const TJson& json, const char* key);

  std::optional<std::string> fault_;
};

// The JSON object of a file of the given format, or the fault. onOpenNode, when given, takes
// each object of the top-level list "open" as it is parsed, which is then left out of the
// object returned (so that a checkpoint's many subtrees are never held twice).
TResult<TJson, TSplitFault> OpenSealed(std::string_view text, const std::string& name,
                                       const char* format,
                                       const std::function<void(TJson&)>& onOpenNode = {});

// The fields every file begins with: its format, the version and its problem's checksum.
TJson Heading(const char* format, const std::string& checksum);
// What a part's file and its result line say of the part, in this order: the split it belongs
// to, its index of count, its pins and the objective it is cut off at.
void PutPart(TJson& json, const std::string& split, int index, int count, const TFixedPairs& fixed,
             std::int64_t upperObjective);
TJson PlacementJson(const std::vector<int>& placement);
TJson FixedJson(const TFixedPairs& fixed);
TJson NodeJson(const TFixedPairs& fixed, std::int64_t bound);

// Every pin is among the pairs.
bool KeepsAll(const TFixedPairs& pairs, const TFixedPairs& pins);

// 64-bit FNV-1a of bytes, and a value as 16 hex digits.
std::uint64_t Fnv(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull);
std::string Hex(std::uint64_t value);

}  // namespace tolvane::split_json
