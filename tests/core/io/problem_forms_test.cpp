#include "io/problem_forms.h"

#include <gtest/gtest.h>

#include <string>

#include "qap_test_support.h"

namespace tolvane {
namespace {

// Every form's writer gives bytes the one reader takes back as that form and that problem;
// each is found by its name and its form.
TEST(ProblemForms, EveryWriterIsReadBackAsItsForm) {
  const TQapInstance instance = testing::RandomQapInstance(6, 4, 900, false, true, true);
  for (const TProblemFormInfo& info : ProblemForms()) {
    SCOPED_TRACE(info.Name);
    EXPECT_EQ(ProblemFormNamed(info.Name), &info);
    EXPECT_EQ(&ProblemFormInfo(info.Form), &info);
    const auto bytes = info.Encode(instance);
    ASSERT_TRUE(bytes) << bytes.Message();
    const auto read = ReadProblemBytes(*bytes, "f");
    ASSERT_TRUE(read) << read.Message();
    EXPECT_EQ(read->Form, info.Form);
    EXPECT_EQ(read->Instance.Connections, instance.Connections);
    EXPECT_EQ(read->Instance.Distances, instance.Distances);
  }
  EXPECT_EQ(ProblemFormNames().front(), "dat");
  EXPECT_EQ(ProblemFormNamed("DAT"), nullptr);
}

// A problem outside a form's range is refused by its writer, not written wrong.
TEST(ProblemForms, TheDataFileRefusesWhatItCannotHold) {
  TQapInstance large = testing::RandomQapInstance(51, 1, 9, true, true, false);
  TQapInstance wide = testing::RandomQapInstance(5, 2, 9, true, true, false);
  wide.Distances[1] = 65536;
  for (const TQapInstance* instance : {&large, &wide}) {
    const auto bytes = ProblemFormInfo(TProblemForm::DataFile).Encode(*instance);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.Kind(), TProblemFault::OutOfRange) << bytes.Message();
    EXPECT_TRUE(ProblemFormInfo(TProblemForm::QaplibText).Encode(*instance));
  }
}

}  // namespace
}  // namespace tolvane
