/*
 * Checks that a change set keeps its sources readable at a stable address while more are added,
 * and destroys them in reverse order, so a source may refer to ones added before it.
 */
#include "modtool/import/change_set.h"

#include <gtest/gtest.h>

namespace qr::modimport::detail {
namespace {

class LoggedSource : public MemorySource {
 public:
  LoggedSource(int id, std::vector<int>* log) : MemorySource({1, 2, 3}), id_(id), log_(log) {}
  ~LoggedSource() override { log_->push_back(id_); }

 private:
  int id_;
  std::vector<int>* log_;
};

TEST(ChangeSet, OwnsSourcesAndDestroysThemLastAppendedFirst) {
  // The log sits outside the block because the source destructors write to it when the set goes
  // away.
  std::vector<int> log;
  {
    ChangeSet changes;
    EXPECT_TRUE(changes.files.empty());
    EXPECT_FALSE(changes.executable_changed);
    ByteSource* first = changes.Own(std::make_unique<LoggedSource>(1, &log));
    for (int i = 2; i <= 50; ++i) changes.Own(std::make_unique<LoggedSource>(i, &log));
    uint8_t b[3];
    EXPECT_TRUE(first->Read(0, b, 3));  // still readable after many more appends
    EXPECT_EQ(b[2], 3);
    OutFile f;
    f.path = "DATA/X.BIN";
    f.form = OutFile::Add;
    f.source = first;
    changes.files.push_back(std::move(f));
  }
  ASSERT_EQ(log.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(log[i], 50 - i);
}

}  // namespace
}  // namespace qr::modimport::detail
