// Reading what tolvane-cli prints with --json: one object a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvane::cli {

namespace json_detail {

using TJson = nlohmann::ordered_json;

// Keeps the text of each top-level number of an object as it was written.
class TNumberTexts : public nlohmann::json_sax<TJson> {
 public:
  explicit TNumberTexts(std::map<std::string, std::string>& texts) : texts_(texts) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t value) override { return Keep(std::to_string(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Keep(std::to_string(value)); }
  bool number_float(number_float_t, const string_t& text) override { return Keep(text); }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return Enter(); }
  bool key(string_t& key) override {
    if (depth_ == 1) key_ = key;
    return true;
  }
  bool end_object() override { return Leave(); }
  bool start_array(std::size_t) override { return Enter(); }
  bool end_array() override { return Leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool Keep(const std::string& text) {
    if (depth_ == 1) texts_[key_] = text;
    return true;
  }
  bool Enter() {
    ++depth_;
    return true;
  }
  bool Leave() {
    --depth_;
    return true;
  }

  std::map<std::string, std::string>& texts_;
  int depth_ = 0;
  std::string key_;
};

}  // namespace json_detail

// One JSON object that tolvane-cli printed: the parsed value, and each top-level number's text
// as written, since an exact length can carry more digits than a double holds
// (11490984273160022.5). Throws nlohmann's parse_error when the text is not JSON.
class TJsonLine {
 public:
  using TJson = json_detail::TJson;

  explicit TJsonLine(const std::string& text) : value_(TJson::parse(text)) {
    json_detail::TNumberTexts numbers(numbers_);
    TJson::sax_parse(text, &numbers);
  }

  // The member key; throws when there is none.
  const TJson& operator[](const std::string& key) const { return value_.at(key); }

  // The member key as written: a number with its own digits ("289", "246.5"), anything else
  // as nlohmann writes it ("false"); "<missing>" when there is no such member.
  std::string Text(const std::string& key) const {
    if (const auto number = numbers_.find(key); number != numbers_.end()) return number->second;
    return value_.contains(key) ? value_.at(key).dump() : "<missing>";
  }

  // Positions counted from 0 of the member "pairs", [[element, position], ...] counted from 1;
  // -1 for an element that no pair names.
  std::vector<int> Placement(int n) const {
    std::vector<int> placement(static_cast<std::size_t>(n), -1);
    for (const TJson& pair : value_.at("pairs")) {
      placement.at(pair.at(0).get<std::size_t>() - 1) = pair.at(1).get<int>() - 1;
    }
    return placement;
  }

 private:
  TJson value_;
  std::map<std::string, std::string> numbers_;
};

}  // namespace tolvane::cli
