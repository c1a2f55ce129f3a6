#include "io/split_sealed_json.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <utility>

#include "io/file_io.h"
#include "io/problem_reader.h"

namespace tolvane {
namespace split_json {
namespace {

// True when the JSON nests deeper than kMaxSplitFileNesting (strings skipped): checked before
// parsing, so that a file of brackets costs no more than its bytes.
bool NestsTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (inString) {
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
      --depth;
    }
  }
  return false;
}

constexpr std::string_view kDigestKey = "\"digest\"";

// The digest a sealed text states, when its last field is one, and where that field starts.
std::optional<std::pair<std::string, std::size_t>> StatedDigest(std::string_view text) {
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
  if (k + 18 > text.size() || text[k] != '"' || text[k + 17] != '"') return std::nullopt;
  const std::string digest(text.substr(k + 1, 16));
  if (digest.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  k += 18;
  blanks();
  if (k >= text.size() || text[k++] != '}') return std::nullopt;
  blanks();
  if (k != text.size()) return std::nullopt;
  return std::pair{digest, at};
}

}  // namespace

const TJson* TFieldReader::Find(const TJson& json, const char* key) {
  if (fault_) return nullptr;
  const auto found = json.find(key);
  if (found == json.end()) {
    Fail(std::string("no field \"") + key + "\"");
    return nullptr;
  }
  return &*found;
}

template <typename T>
void TFieldReader::GetWhole(const TJson& json, const char* key, T& into) {
  const TJson* found = Find(json, key);
  if (found == nullptr) return;
  if (!found->is_number_integer())
    return Fail(std::string("\"") + key + "\" is not a whole number");
  const auto value = found->get<std::int64_t>();
  if ((found->is_number_unsigned() &&
       found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) ||
      value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      (!found->is_number_unsigned() &&
       value > static_cast<std::int64_t>(std::numeric_limits<T>::max()))) {
    return Fail(std::string("\"") + key + "\" is out of range");
  }
  into = static_cast<T>(
      found->is_number_unsigned() ? static_cast<std::int64_t>(found->get<std::uint64_t>()) : value);
}

void TFieldReader::Get(const TJson& json, const char* key, int& into) { GetWhole(json, key, into); }
void TFieldReader::Get(const TJson& json, const char* key, std::int64_t& into) {
  GetWhole(json, key, into);
}
void TFieldReader::Get(const TJson& json, const char* key, std::uint64_t& into) {
  GetWhole(json, key, into);
}

void TFieldReader::Get(const TJson& json, const char* key, bool& into) {
  const TJson* found = Find(json, key);
  if (found == nullptr) return;
  if (!found->is_boolean()) return Fail(std::string("\"") + key + "\" is not true or false");
  into = found->get<bool>();
}

void TFieldReader::Get(const TJson& json, const char* key, double& into) {
  const TJson* found = Find(json, key);
  if (found == nullptr) return;
  if (!found->is_number()) return Fail(std::string("\"") + key + "\" is not a number");
  into = found->get<double>();
}

void TFieldReader::Get(const TJson& json, const char* key, std::string& into) {
  const TJson* found = Find(json, key);
  if (found == nullptr) return;
  if (!found->is_string()) return Fail(std::string("\"") + key + "\" is not text");
  into = found->get<std::string>();
}

void TFieldReader::GetHex(const TJson& json, const char* key, std::string& into) {
  std::string text;
  Get(json, key, text);
  if (!Ok()) return;
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return Fail(std::string("\"") + key + "\" is not 16 hex digits");
  }
  into = std::move(text);
}

void TFieldReader::GetPartOf(const TJson& json, int& index, int& count) {
  Get(json, "count", count);
  Get(json, "index", index);
  if (Ok() && (count < 1 || index < 1 || index > count)) {
    Fail("part " + std::to_string(index) + " of " + std::to_string(count));
  }
}

void TFieldReader::GetPlacement(const TJson& json, const char* key, int size,
                                std::vector<int>& into) {
  if (!Ok()) return;
  const auto found = json.find(key);
  if (found == json.end() || !found->is_array()) {
    return Fail(std::string("no list \"") + key + "\"");
  }
  std::vector<int> placement;
  std::vector<char> seen(static_cast<std::size_t>(size), 0);
  for (const TJson& item : *found) {
    if (!item.is_number_integer() || item.get<std::int64_t>() < 1 ||
        item.get<std::int64_t>() > size) {
      return Fail(std::string("\"") + key + "\" holds a position outside 1 .. " +
                  std::to_string(size));
    }
    const int position = static_cast<int>(item.get<std::int64_t>()) - 1;
    if (seen[static_cast<std::size_t>(position)]++) {
      return Fail(std::string("\"") + key + "\" uses a position twice");
    }
    placement.push_back(position);
  }
  if (static_cast<int>(placement.size()) != size) {
    return Fail(std::string("\"") + key + "\" does not place every element");
  }
  into = std::move(placement);
}

void TFieldReader::GetFixed(const TJson& json, int size, TFixedPairs& into) {
  if (!Ok()) return;
  const auto found = json.find("fixed");
  if (found == json.end() || !found->is_array()) return Fail("no list \"fixed\"");
  TFixedPairs fixed;
  for (const TJson& pair : *found) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
        !pair[1].is_number_integer() || pair[0].get<std::int64_t>() < 1 ||
        pair[1].get<std::int64_t>() < 1 || pair[0].get<std::int64_t>() > size ||
        pair[1].get<std::int64_t>() > size) {
      return Fail("\"fixed\" holds a pair that is not [element, position] within 1 .. " +
                  std::to_string(size));
    }
    fixed.push_back({static_cast<int>(pair[0].get<std::int64_t>()) - 1,
                     static_cast<int>(pair[1].get<std::int64_t>()) - 1});
  }
  if (const auto checked = CheckFixedPairs(fixed, size); !checked) return Fail(checked.Message());
  into = std::move(fixed);
}

void TFieldReader::GetProblem(const TJson& json, const std::string& name, TQapInstance& into) {
  std::string text;
  Get(json, "problem", text);
  if (!Ok()) return;
  const auto problem = ReadProblemBytes(text, name);
  if (!problem) return Fail("its problem: " + problem.Message());
  std::string checksum;
  Get(json, "checksum", checksum);
  if (!Ok()) return;
  if (checksum != QapChecksum(problem->Instance)) {
    return Fail("the checksum does not match the problem it holds");
  }
  into = problem->Instance;
}

const TJson* TFieldReader::GetObjects(const TJson& json, const char* key) {
  if (!Ok()) return nullptr;
  const auto found = json.find(key);
  if (found == json.end() || !found->is_array()) {
    Fail(std::string("no list \"") + key + "\"");
    return nullptr;
  }
  for (const TJson& item : *found) {
    if (!item.is_object()) {
      Fail(std::string("\"") + key + "\" holds a non-object");
      return nullptr;
    }
  }
  return &*found;
}

TResult<TJson, TSplitFault> OpenSealed(std::string_view text, const std::string& name,
                                       const char* format,
                                       const std::function<void(TJson&)>& onOpenNode) {
  if (NestsTooDeep(text)) {
    return {TSplitFault::Corrupt, name + ": not a file of the split: its JSON nests deeper than " +
                                      std::to_string(kMaxSplitFileNesting) + " levels"};
  }
  const bool inOpen = static_cast<bool>(onOpenNode);
  std::string topKey;
  TJson json = TJson::parse(
      text,
      [&](int depth, TJson::parse_event_t event, TJson& parsed) {
        if (!inOpen) return true;
        if (event == TJson::parse_event_t::key && depth == 1) topKey = parsed.get<std::string>();
        if (event == TJson::parse_event_t::object_end && depth == 2 && topKey == "open") {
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
  const auto stated = StatedDigest(text);
  if (!stated) return {TSplitFault::Corrupt, name + ": no checksum of its content at its end"};
  if (Hex(Fnv(text.substr(0, stated->second))) != stated->first) {
    return {TSplitFault::Corrupt,
            name + ": damaged or edited: its content does not match its checksum"};
  }
  return json;
}

TJson PlacementJson(const std::vector<int>& placement) {
  TJson list = TJson::array();
  for (const int position : placement) list.push_back(position + 1);
  return list;
}

TJson Heading(const char* format, const std::string& checksum) {
  TJson json;
  json["format"] = format;
  json["version"] = kSplitFormatVersion;
  json["checksum"] = checksum;
  return json;
}

void PutPart(TJson& json, const std::string& split, int index, int count, const TFixedPairs& fixed,
             std::int64_t upperObjective) {
  json["split"] = split;
  json["index"] = index;
  json["count"] = count;
  json["fixed"] = FixedJson(fixed);
  json["upper_objective"] = upperObjective;
}

TJson FixedJson(const TFixedPairs& fixed) {
  TJson list = TJson::array();
  for (const TFixedPair& pair : fixed) list.push_back({pair.Element + 1, pair.Position + 1});
  return list;
}

TJson NodeJson(const TFixedPairs& fixed, std::int64_t bound) {
  return {{"fixed", FixedJson(fixed)}, {"bound_objective", bound}};
}

bool KeepsAll(const TFixedPairs& pairs, const TFixedPairs& pins) {
  for (const TFixedPair& pin : pins) {
    if (std::find(pairs.begin(), pairs.end(), pin) == pairs.end()) return false;
  }
  return true;
}

std::uint64_t Fnv(std::string_view bytes, std::uint64_t hash) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string Hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace split_json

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
  return split_json::Hex(hash);
}

std::string SealedText(const std::string& objectText) {
  const bool endsLine = !objectText.empty() && objectText.back() == '\n';
  std::string body = objectText.substr(0, objectText.rfind('}'));
  while (!body.empty() && (body.back() == ' ' || body.back() == '\n')) body.pop_back();
  const bool indented = body.find('\n') != std::string::npos;
  body += indented ? ",\n " : ",";
  const std::string digest = split_json::Hex(split_json::Fnv(body));
  return body +
         (indented ? "\"digest\": \"" + digest + "\"\n}" : "\"digest\":\"" + digest + "\"}") +
         (endsLine ? "\n" : "");
}

TResult<std::string, TSplitFault> ReadSplitFile(const std::filesystem::path& path) {
  file_io::TFileDescriptor file;
  if (const int error = file_io::OpenForReading(path, file)) {
    return {TSplitFault::Unreadable, file_io::OpenFailureText(path, error)};
  }
  std::string bytes;
  bool tooLarge = false;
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

}  // namespace tolvane
