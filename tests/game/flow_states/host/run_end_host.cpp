// Host side of the flow states' run-ending tests: the line the run says before it stops, read from
// the standard error the test wrote.
#include <string>

#include <gtest/gtest.h>

#include "tests/game/kit/module_test.h"

namespace {

void ExpectSaid(const std::string& line) {
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(line), std::string::npos) << "said:\n" << said;
}

}  // namespace

QR_MODULE_SETUP("FlowStep.ATitleChunkThatFailsEndsTheRun") {
  testing::internal::CaptureStderr();
}
QR_MODULE_CHECK("FlowStep.ATitleChunkThatFailsEndsTheRun") {
  ExpectSaid("[quillrun] game: the title's chunk \"t\" cannot be loaded; the run ends\n");
}

// The name's first 160 characters, "abc...z" over and over.
QR_MODULE_SETUP("FlowStep.ALongTitleChunkNameIsSaidCut") {
  testing::internal::CaptureStderr();
}
QR_MODULE_CHECK("FlowStep.ALongTitleChunkNameIsSaidCut") {
  std::string cut;
  for (int i = 0; i < 160; ++i) cut.push_back(static_cast<char>('a' + i % 26));
  ExpectSaid("[quillrun] game: the title's chunk \"" + cut + "\" cannot be loaded; the run ends\n");
}

QR_MODULE_SETUP("FlowStep.ALoadingPictureThatFailsEndsTheRun") {
  testing::internal::CaptureStderr();
}
QR_MODULE_CHECK("FlowStep.ALoadingPictureThatFailsEndsTheRun") {
  ExpectSaid("[quillrun] game: the loading picture cannot be loaded; the run ends\n");
}
