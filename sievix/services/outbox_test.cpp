#include "sievix/services/outbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sievix/runtime/log.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using testing_support::TempDir;

// An append step whose temporary file holds "RECORD": what the import file holds after the
// step is done, from what a stopped run left. The step's temporary file has taken the name
// "<temporary>.<offset>" once the run began to write at that offset.
TEST(FinishOutputs, AnAppendIsDoneOnceAndNeverTakesOrCutsAnotherProgramsBytes) {
  struct Case {
    const char* name;
    const char* before;  // the import file when the step is done (nothing: no file)
    int markedAt;        // -1: the temporary file still has its own name
    const char* after;
  };
  const Case cases[] = {
      {"into a new file", nullptr, -1, "RECORD"},
      {"behind what others appended since the mail was made", "alt+neu", -1, "alt+neuRECORD"},
      {"a record that others' bytes look like is appended", "RECORD", -1, "RECORDRECORD"},
      {"begun, nothing written yet", "alt", 3, "altRECORD"},
      {"begun, written in part", "altREC", 3, "altRECORD"},
      {"begun, written whole", "altRECORD", 3, "altRECORD"},
      {"begun, then others wrote behind the part", "altRECneu", 3, "altRECneuRECORD"},
      {"begun, then the file was read and emptied", "", 3, "RECORD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir / "SIEVIX.IMP";
    const std::string temporary = dir / "SVQ1_1.TMP";
    if (c.before != nullptr) testing_support::writeFile(target, c.before);
    testing_support::writeFile(
        c.markedAt < 0 ? temporary : temporary + "." + std::to_string(c.markedAt), "RECORD");
    std::vector<OutputStep> steps = {{OutputKind::kAppend, target, temporary, {}, {}}};
    NameCounters names;
    Log log;
    EXPECT_TRUE(finishOutputs(steps, names, log));
    EXPECT_EQ(testing_support::readFile(target), c.after);
    EXPECT_EQ(testing_support::listDirectory(dir.path()), std::vector<std::string>{"SIEVIX.IMP"});
    // Done again (a journal finished once more), it changes nothing.
    EXPECT_TRUE(finishOutputs(steps, names, log));
    EXPECT_EQ(testing_support::readFile(target), c.after);
  }
}

TEST(OutputSteps, JournalLinesReadBackAsWritten) {
  const std::vector<OutputStep> steps = {
      {OutputKind::kNumbered, "/n/", "/n/SVQ1_1.TMP", "MSG", {}},
      {OutputKind::kAppend, "/f/SIEVIX.IMP", "/f/SVQ1_2.TMP", {}, {}},
      {OutputKind::kMove, "/a/X.ZIP", "/a/SVQ1_3.TMP", {}, "/b/X.ZIP"},
      {OutputKind::kRemove, "/p/A.TXT", {}, {}, {}},
  };
  std::string text = encodeOutputSteps(steps);
  std::vector<OutputStep> read;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    std::optional<OutputStep> step = decodeOutputStep(text.substr(start, end - start));
    ASSERT_TRUE(step.has_value());
    read.push_back(*step);
    start = end + 1;
  }
  ASSERT_EQ(read.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(read[i].kind, steps[i].kind);
    EXPECT_EQ(read[i].target, steps[i].target);
    EXPECT_EQ(read[i].temporaryPath, steps[i].temporaryPath);
    EXPECT_EQ(read[i].extension, steps[i].extension);
    EXPECT_EQ(read[i].source, steps[i].source);
  }
  EXPECT_FALSE(decodeOutputStep("out\tA\t/f\t/t\t\t\t-1").has_value());  // a field too many
  EXPECT_FALSE(decodeOutputStep("out\tZ\t/f\t/t\t\t").has_value());      // no such step
}

}  // namespace
}  // namespace sievix
