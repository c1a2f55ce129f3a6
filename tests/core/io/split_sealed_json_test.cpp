#include "io/split_sealed_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tolvane::split_json {
namespace {

// Whole numbers are taken only when they fit the field's type.
TEST(FieldReader, WholeNumbersFitTheirType) {
  struct TCase {
    const char* Json;
    const char* Fault;  // "" when taken
  };
  const TCase cases[] = {
      {R"({"v": 2147483647})", ""},
      {R"({"v": 2147483648})", R"("v" is out of range)"},
      {R"({"v": -2147483649})", R"("v" is out of range)"},
      {R"({"v": 1.5})", R"("v" is not a whole number)"},
      {R"({"v": true})", R"("v" is not a whole number)"},
      {R"({"w": 1})", R"(no field "v")"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Json);
    TFieldReader read;
    int value = 0;
    read.Get(TJson::parse(c.Json), "v", value);
    EXPECT_EQ(read.Ok() ? "" : read.Fault(), std::string(c.Fault));
  }
  TFieldReader read;
  std::uint64_t count = 1;
  read.Get(TJson::parse(R"({"v": -1})"), "v", count);
  EXPECT_EQ(read.Ok() ? "" : read.Fault(), R"("v" is out of range)");
}

// The first fault is the one reported, named by the file, and reads after it change nothing.
TEST(FieldReader, KeepsTheFirstFault) {
  const TJson json = TJson::parse(R"({"b": "x", "c": 7, "d": "0123456789abcdeg"})");
  TFieldReader read;
  std::string hex;
  int b = 0, c = 0;
  read.GetHex(json, "d", hex);
  read.Get(json, "b", b);
  read.Get(json, "c", c);
  ASSERT_FALSE(read.Ok());
  EXPECT_EQ(read.Failure("part.json").Message, R"(part.json: "d" is not 16 hex digits)");
  EXPECT_EQ(read.Failure("part.json").Kind, TSplitFault::Corrupt);
  EXPECT_EQ(c, 0);
  EXPECT_TRUE(hex.empty());
}

}  // namespace
}  // namespace tolvane::split_json
