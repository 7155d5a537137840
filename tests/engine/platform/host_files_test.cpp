/*
 * Runs the descriptor, stream, directory and text helpers of orvo::host against a real filesystem.
 * The fixture gives each HostFiles test a new directory under /tmp, and tests that check stored
 * bytes write through one descriptor, close it and read back through another. Failures are
 * expected as return values, with errno looked at in two places. The text comparison test touches
 * no files and so uses no fixture.
 */
#include "engine/platform/host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

namespace {

using namespace orvo::host;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qr_host_XXXXXX";
    // A fatal failure here makes gtest skip the test body. Otherwise dir_ would be empty and
    // Path("f") would mean "/f".
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  // Takes the length from FdSize, so it suits regular files. A size of -1 is raised to 0, as
  // size_t(-1) would ask for a huge string. The checks are EXPECT because ASSERT cannot return
  // from a function with a result.
  static std::string ReadAll(const std::string& path) {
    int fd = FdOpen(path, kFdRead);
    EXPECT_GE(fd, 0);
    std::string out(size_t(std::max<int64_t>(FdSize(fd), 0)), '\0');
    EXPECT_EQ(FdRead(fd, out.data(), out.size()), int64_t(out.size()));
    FdClose(fd);
    return out;
  }
  std::string dir_;
};

using HostFiles = TempDir;

TEST_F(HostFiles, OpenFlagsMapToReadWriteCreateTruncateAppend) {
  const std::string p = Path("f");
  EXPECT_EQ(FdOpen(p, kFdRead), -1) << "read alone never creates";
  EXPECT_EQ(errno, ENOENT);

  int fd = FdOpen(p, kFdWriteNew);  // 14
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FdWrite(fd, "hello world", 11), 11);
  char c;
  EXPECT_EQ(FdRead(fd, &c, 1), -1) << "write-only";
  FdClose(fd);

  // The umask is cleared so the mode passed to open shows unmasked: under the common 022 a request
  // for 0666 would also read back as 0644. It belongs to the whole process, hence the restore
  // straight after the open.
  const mode_t old_mask = umask(0);
  const std::string p2 = Path("mode");
  fd = FdOpen(p2, kFdWriteNew);
  umask(old_mask);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  FdClose(fd);

  fd = FdOpen(p, kFdAppendNew);  // 22
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FdWrite(fd, "!", 1), 1);
  FdClose(fd);
  EXPECT_EQ(ReadAll(p), "hello world!");

  fd = FdOpen(p, kFdRead | kFdWrite);  // 3: read-write, no truncation
  ASSERT_GE(fd, 0);
  char buf[5] = {};
  EXPECT_EQ(FdRead(fd, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // Reading five bytes left the position at 5, so this replaces the space and the length stays 12.
  EXPECT_EQ(FdWrite(fd, "_", 1), 1);
  EXPECT_EQ(FdSync(fd), 0);
  FdClose(fd);
  EXPECT_EQ(ReadAll(p), "hello_world!");

  fd = FdOpen(p, kFdWriteNew);
  FdClose(fd);
  EXPECT_EQ(ReadAll(p), "") << "14 truncates";
}

TEST_F(HostFiles, PreadIsPositionedAndLeavesTheOffset) {
  const std::string p = Path("data");
  int fd = FdOpen(p, kFdWriteNew);
  ASSERT_EQ(FdWrite(fd, "0123456789", 10), 10);
  FdClose(fd);

  fd = FdOpen(p, kFdRead);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FdSize(fd), 10);
  char buf[8] = {};
  // The count comes before the offset: four bytes from offset 6 are "6789".
  EXPECT_EQ(FdPread(fd, buf, 4, 6), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(FdPread(fd, buf, 8, 8), 2) << "short read at the end";
  EXPECT_EQ(FdPread(fd, buf, 8, 10), 0) << "0 at the end of the file";
  EXPECT_EQ(FdRead(fd, buf, 3), 3) << "the file position was untouched";
  EXPECT_EQ(std::string(buf, 3), "012");
  EXPECT_EQ(FdPread(fd, buf, 1, uint64_t(1) << 63), -1) << "offset beyond the signed range";
  FdClose(fd);
}

TEST_F(HostFiles, BadDescriptorsFailWithTheSystemError) {
  char b;
  // Cleared so that the EBADF below can only come from this read.
  errno = 0;
  EXPECT_EQ(FdRead(-1, &b, 1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(FdWrite(-1, &b, 1), -1);
  EXPECT_EQ(FdPread(-1, &b, 1, 0), -1);
  EXPECT_EQ(FdSize(-1), -1);
  EXPECT_EQ(uint64_t(FdSize(-1)), ~uint64_t(0));
  EXPECT_EQ(FdSync(-1), -1);
  EXPECT_EQ(FdClose(-1), -1);
  EXPECT_EQ(FdOpen(static_cast<const char*>(nullptr), kFdRead), -1);
}

TEST_F(HostFiles, StreamsSeekAndTellIn64Bits) {
  const std::string p = Path("s");
  FILE* f = std::fopen(p.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FdOfStream(f), fileno(f));
  std::fwrite("abcdef", 1, 6, f);
  EXPECT_EQ(FileSeek64(f, 0, SEEK_END), 0);
  EXPECT_EQ(FileTell64(f), 6);
  // C requires a reposition between writing and reading an update stream. Offset 2 of "abcdef" is
  // 'c'.
  EXPECT_EQ(FileSeek64(f, 2, SEEK_SET), 0);
  EXPECT_EQ(std::fgetc(f), 'c');
  EXPECT_NE(FileSeek64(f, -100, SEEK_SET), 0);
  std::fclose(f);
}

TEST_F(HostFiles, MakeDirectory) {
  EXPECT_TRUE(MakeDirectory(Path("d")));
  EXPECT_TRUE(IsDirectory(Path("d")));
  struct stat st;
  ASSERT_EQ(stat(Path("d").c_str(), &st), 0);
  // The result tells whether a folder stands there afterwards, not whether this call made it.
  EXPECT_TRUE(MakeDirectory(Path("d"))) << "an existing folder is fine";
  FdClose(FdOpen(Path("plain"), kFdWriteNew));
  EXPECT_FALSE(MakeDirectory(Path("plain"))) << "a plain file is not a folder";
  EXPECT_FALSE(IsDirectory(Path("plain")));
  EXPECT_FALSE(MakeDirectory(Path("missing/child"))) << "parents are not made";
  EXPECT_FALSE(IsDirectory(Path("missing")));
  EXPECT_FALSE(MakeDirectory(""));
  EXPECT_FALSE(IsDirectory(""));
}

TEST_F(HostFiles, MakeDirectoriesMakesMissingParents) {
  FdClose(FdOpen(Path("plain"), kFdWriteNew));
  ASSERT_EQ(symlink(Path("plain").c_str(), Path("to_plain").c_str()), 0);
  // The rows run in order and build on each other: the second finds a/b/c already made, and the
  // third adds only d under a/b, with a trailing slash.
  struct Case {
    std::string path;
    bool made;
  } const cases[] = {
      {Path("a/b/c"), true},
      {Path("a/b/c"), true},  // already there
      {Path("a/b/d/"), true},
      {Path("plain"), false},
      {Path("plain/sub"), false},
      {Path("to_plain/sub"), false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDirectories(c.path), c.made) << c.path;
    if (c.made) {
      EXPECT_TRUE(IsDirectory(c.path)) << c.path;
    }
  }
  EXPECT_FALSE(IsDirectory(Path("plain")));
}

TEST_F(HostFiles, ListDirectoryFollowsLinksAndSkipsDots) {
  ASSERT_TRUE(MakeDirectory(Path("sub")));
  FdClose(FdOpen(Path("file"), kFdWriteNew));
  ASSERT_EQ(symlink(Path("sub").c_str(), Path("link_dir").c_str()), 0);
  ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);

  std::vector<DirectoryEntry> a, b;
  ASSERT_TRUE(ListDirectory(dir_, &a));
  ASSERT_TRUE(ListDirectory(dir_ + "/", b));
  // Directory order is unspecified, so the entries are compared as sets.
  std::set<std::pair<std::string, bool>> got, got_slash;
  for (const auto& e : a) got.insert({e.name, e.is_directory});
  for (const auto& e : b) got_slash.insert({e.name, e.is_directory});
  const std::set<std::pair<std::string, bool>> want = {
      {"sub", true}, {"file", false}, {"link_dir", true}, {"dangling", false}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(got_slash, want);

  // Starts with an entry so that a failed listing can be seen to clear it.
  std::vector<DirectoryEntry> out = {{"stale", true}};
  EXPECT_FALSE(ListDirectory(Path("file"), &out));
  EXPECT_TRUE(out.empty()) << "the list is emptied first";
  EXPECT_FALSE(ListDirectory("", &out));
  EXPECT_FALSE(ListDirectory(static_cast<const char*>(nullptr), nullptr));
  EXPECT_TRUE(ListDirectory(dir_, nullptr));
}

TEST_F(HostFiles, DirectorySync) {
  EXPECT_EQ(DirectorySync(dir_), 0);
  EXPECT_EQ(DirectorySync(Path("missing")), -1);
}

TEST(HostText, CaseInsensitiveComparisonOfAsciiLetters) {
  EXPECT_EQ(StrCaseCmp("CdVd", "cdvd"), 0);
  EXPECT_LT(StrCaseCmp("abc", "ABD"), 0);
  EXPECT_GT(StrCaseCmp("abcd", "ABC"), 0);
  // Seven characters cover "ZORBI.B"; the eighth compares H with d.
  EXPECT_EQ(StrNCaseCmp("ZORBI.BH", "zorbi.bd", 7), 0);
  EXPECT_NE(StrNCaseCmp("ZORBI.BH", "zorbi.bd", 8), 0);
  EXPECT_EQ(StrNCaseCmp("x", "y", 0), 0);
  // These bytes differ by 0x20, just as 'A' and 'a' do, so folding by that bit alone would wrongly
  // match them.
  EXPECT_NE(StrCaseCmp("\xc4", "\xe4"), 0) << "only ASCII letters fold";
}

}  // namespace
