/*
 * Runs WriteReplacing against real files in a temporary folder and judges it by what is left on
 * disk. Each test writes through the call, then reads the target back with Text and, where
 * leftovers matter, counts the folder with Entries. Failures are checked through WriteFault, which
 * names the step that stopped the write, and ReplaceOptions selects the temporary's name, the
 * mode, a hook before the steps and whether an existing file may be replaced.
 */
#include "engine/base/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>

#include "engine/base/whole_file.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using orvo::file::ReplaceOptions;
using orvo::file::WriteFault;
using orvo::file::WriteReplacing;
using orvo::file::WriteStep;
using qr::fixtures::TempDir;

// Reads at most 1 MiB. A failed read is recorded as a test failure but does not stop the caller,
// which then compares whatever the string holds.
std::string Text(const std::string& path) {
  std::string text;
  EXPECT_TRUE(orvo::file::ReadWhole(path, 1 << 20, &text)) << path;
  return text;
}

// The directory iterator skips the dot and dot-dot entries, so an empty folder counts 0 and a
// forgotten temporary raises the count by one.
size_t Entries(const std::string& folder) {
  const std::filesystem::directory_iterator all(folder);
  return size_t(std::distance(begin(all), end(all)));
}

TEST(AtomicWrite, ReplacesTheFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir / "settings.ini";
  ASSERT_TRUE(WriteReplacing(path, "first"));
  ASSERT_TRUE(WriteReplacing(path, "second"));
  EXPECT_EQ(Text(path), "second");
  ReplaceOptions unique;
  unique.unique = true;
  ASSERT_TRUE(WriteReplacing(path, "third", nullptr, unique));
  ReplaceOptions made;
  // Here the caller names the temporary itself, so the single entry expected below covers the
  // default, the unique and the caller's own naming.
  made.temporary = dir / ".pending-XXXXXX";
  ASSERT_TRUE(WriteReplacing(path, "fourth", nullptr, made));
  EXPECT_EQ(Text(path), "fourth");
  EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(AtomicWrite, AFailedStepLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  const std::string path = dir / "state";
  ASSERT_TRUE(WriteReplacing(path, "old"));
  struct Case {
    const char* label;
    std::string target;
    std::string temporary;
    WriteStep hook_stops;  // kNone: no hook
    WriteStep step;
  };
  // A file cannot be renamed over a directory, so this folder lets the write get as far as its
  // last step and fail there.
  std::filesystem::create_directory(dir / "folder");
  const Case cases[] = {
      {"no such folder", dir / "no/such/state", "", WriteStep::kNone, WriteStep::kCreate},
      {"a folder in the way", dir / "folder", "", WriteStep::kNone, WriteStep::kRename},
      {"stopped before the sync", path, "", WriteStep::kSync, WriteStep::kSync},
      {"stopped before the rename", path, "", WriteStep::kRename, WriteStep::kRename},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ReplaceOptions options;
    // A hook returning nonzero stops the write at that step, and its value comes back as
    // hook_code; the 7 merely has to differ from 0.
    if (c.hook_stops != WriteStep::kNone)
      options.hook = [&c](WriteStep s) { return s == c.hook_stops ? 7 : 0; };
    WriteFault fault;
    EXPECT_FALSE(WriteReplacing(c.target, "new", &fault, options));
    EXPECT_EQ(fault.step, c.step);
    EXPECT_EQ(fault.hook_code, c.hook_stops != WriteStep::kNone ? 7 : 0);
    // Holds for the cases aimed at another target as well: no failure may disturb the neighbouring
    // file.
    EXPECT_EQ(Text(path), "old");
    EXPECT_EQ(Entries(dir.path()), 2u);  // the state and the folder
  }
}

// A link or a hard link planted where the temporary goes (to have the write land in another
// file) is replaced, never written through; the default temporary's name cannot be planted.
TEST(AtomicWrite, APlantedTemporaryIsNeverWrittenThrough) {
  struct Case {
    const char* label;
    bool hard;              // a hard link, else a symbolic one
    const char* temporary;  // "" for the default name
    const char* planted;    // the name the link is planted at
  };
  const Case cases[] = {
      {"a link at a fixed temporary", false, "shot.ppm.tmp", "shot.ppm.tmp"},
      {"a hard link at a fixed temporary", true, "shot.ppm.tmp", "shot.ppm.tmp"},
      {"a link where the default once went", false, "", "shot.ppm.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string victim = dir / "victim";
    ASSERT_TRUE(WriteReplacing(victim, "precious"));
    const std::string planted = dir / c.planted;
    if (c.hard) {
      ASSERT_EQ(::link(victim.c_str(), planted.c_str()), 0);
    } else {
      ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    }
    ReplaceOptions options;
    if (*c.temporary) options.temporary = dir / c.temporary;
    ASSERT_TRUE(WriteReplacing(dir / "shot.ppm", "picture", nullptr, options));
    EXPECT_EQ(Text(dir / "shot.ppm"), "picture");
    // Had the write opened the planted name in place, the victim would now hold "picture".
    EXPECT_EQ(Text(victim), "precious");
  }
}

TEST(AtomicWrite, AWriteThatKeepsAnExistingFileLinksOnlyANewOne) {
  TempDir dir;
  const std::string path = dir / "key";
  ReplaceOptions keep;
  // With replace off the first write must create the file and the second must be refused, whatever
  // its content.
  keep.replace = false;
  keep.mode = 0600;
  ASSERT_TRUE(WriteReplacing(path, "first", nullptr, keep));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  WriteFault fault;
  EXPECT_FALSE(WriteReplacing(path, "second", &fault, keep));
  // The refusal comes at the final step, after the temporary was made, which is why the folder is
  // counted again below.
  EXPECT_EQ(fault.step, WriteStep::kRename);
  EXPECT_EQ(fault.error_number, EEXIST);
  EXPECT_EQ(Text(path), "first");
  EXPECT_EQ(Entries(dir.path()), 1u);  // the refused temporary is gone
}

TEST(AtomicWrite, FolderOfAPath) {
  EXPECT_EQ(orvo::file::FolderOf("a/b/c"), "a/b");
  EXPECT_EQ(orvo::file::FolderOf("/c"), "/");
  EXPECT_EQ(orvo::file::FolderOf("c"), ".");
}

}  // namespace
