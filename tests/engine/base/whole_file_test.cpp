/*
 * Tests the capped whole-file readers on real files, links, folders and FIFOs. Put makes the
 * input; the tests then check the result, the ReadFault, the error line and that a refused read
 * leaves the output alone. ReadWhole follows links, ReadWholeNoLink refuses one as the last name,
 * and ReadWholeBelow refuses them anywhere under a given root. All of them accept regular files
 * only, and none returns a shortened text when the cap is exceeded.
 */
#include "engine/base/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/temp_dir.h"

namespace {

using orvo::file::ReadFault;
using orvo::file::ReadWhole;
using qr::fixtures::TempDir;

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when the caller reads it.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The cap is inclusive: five bytes pass with a cap of 5 and fail with 4. An empty file passes even
// with a cap of 0.
TEST(WholeFile, ReadsRegularFilesUpToTheCap) {
  TempDir dir;
  Put(dir / "five", "hello");
  Put(dir / "empty", "");
  struct Case {
    const char* label;
    std::string path;
    uint64_t cap;
    bool ok;
    ReadFault fault;
    std::string line;  // the error line, or the text read
  };
  const Case cases[] = {
      {"within the cap", dir / "five", 100, true, ReadFault::kNone, "hello"},
      {"exactly the cap", dir / "five", 5, true, ReadFault::kNone, "hello"},
      {"empty", dir / "empty", 0, true, ReadFault::kNone, ""},
      {"one past the cap", dir / "five", 4, false, ReadFault::kTooLarge,
       "cannot read " + dir / "five" + ": larger than 4 bytes"},
      {"missing", dir / "absent", 100, false, ReadFault::kMissing,
       "cannot read " + dir / "absent" + ": No such file or directory"},
      {"a folder", dir.path(), 100, false, ReadFault::kNotRegular,
       "cannot read " + dir.path() + ": not a regular file"},
      {"a device that never ends", "/dev/zero", 4u << 20, false, ReadFault::kNotRegular,
       "cannot read /dev/zero: not a regular file"},
  };
  for (const Case& c : cases) {
    std::string out = "untouched", error;
    // Starts at a fault that no row expects, so a call that forgets to report one is noticed, also
    // on success, where kNone has to be written.
    ReadFault fault = ReadFault::kCannotRead;
    EXPECT_EQ(ReadWhole(c.path, c.cap, &out, &error, &fault), c.ok) << c.label;
    EXPECT_EQ(fault, c.fault) << c.label;
    EXPECT_EQ(c.ok ? out : error, c.line) << c.label;
    if (!c.ok) {
      EXPECT_EQ(out, "untouched") << c.label;
    }
  }
}

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here; a
// reader that waited would hang the test instead of failing it.
TEST(WholeFile, RefusesAFifoWithoutWaitingForAWriter) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<uint8_t> out;
  ReadFault fault;
  // The error text is optional and null here, while the fault is still reported.
  EXPECT_FALSE(ReadWhole(fifo, 1u << 20, &out, nullptr, &fault));
  EXPECT_EQ(fault, ReadFault::kNotRegular);
  std::string reason;
  EXPECT_EQ(orvo::file::OpenRegular(fifo, &fault, &reason), -1);
  EXPECT_EQ(reason, "not a regular file");
}

TEST(WholeFile, NoLinkReadsRefuseALinkAsTheLastName) {
  TempDir dir;
  Put(dir / "file", "text");
  ASSERT_EQ(symlink((dir / "file").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A link to a FIFO fails in both readers: following it leads to something that is not a regular
  // file, and not following it stops at the link.
  ASSERT_EQ(symlink((dir / "fifo").c_str(), (dir / "fifo_link").c_str()), 0);
  struct Case {
    const char* name;
    bool follow_ok;  // ReadWhole
    bool no_link_ok;  // ReadWholeNoLink
  } cases[] = {{"file", true, true}, {"link", true, false}, {"fifo", false, false},
               {"fifo_link", false, false}};
  for (const Case& c : cases) {
    std::string out, error;
    ReadFault fault;
    EXPECT_EQ(ReadWhole(dir / c.name, 100, &out), c.follow_ok) << c.name;
    EXPECT_EQ(orvo::file::ReadWholeNoLink(dir / c.name, 100, &out, &error, &fault), c.no_link_ok)
        << c.name;
    if (!c.no_link_ok) {
      EXPECT_EQ(fault, ReadFault::kNotRegular) << c.name;
      EXPECT_EQ(error, "cannot read " + dir / c.name + ": not a regular file") << c.name;
      // ReasonOf takes the "cannot read <path>: " lead off the error line and leaves the bare
      // reason.
      EXPECT_EQ(orvo::file::ReasonOf(error, dir / c.name), "not a regular file") << c.name;
    }
  }
}

TEST(WholeFile, ByteVectorsAndCapTexts) {
  TempDir dir;
  // The explicit length keeps the leading NUL; taken as a C string the literal would be empty.
  Put(dir / "bin", std::string("\0\1\2", 3));
  std::vector<uint8_t> out;
  ASSERT_TRUE(ReadWhole(dir / "bin", 3, &out));
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2}));
  // A file larger than one read piece arrives whole.
  const std::string big(200000, 'x');
  Put(dir / "big", big);
  std::string text;
  ASSERT_TRUE(ReadWhole(dir / "big", big.size(), &text));
  EXPECT_EQ(text, big);
  // A whole number of MiB is given in that unit, other sizes in bytes.
  EXPECT_EQ(orvo::file::CapText(8u << 20), "8 MiB");
  EXPECT_EQ(orvo::file::CapText(1000), "1000 bytes");
}

TEST(WholeFile, BelowAFolderNoLinkIsFollowed) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "root").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "root/sub").c_str(), 0755), 0);
  Put(dir / "root/sub/file", "inside");
  Put(dir / "secret", "outside");
  ASSERT_EQ(symlink((dir / "secret").c_str(), (dir / "root/link").c_str()), 0);
  // This link climbs from the root back to its parent, so up/secret would reach the file outside
  // if it were followed.
  ASSERT_EQ(symlink(dir.path().c_str(), (dir / "root/up").c_str()), 0);
  // Its target lies inside the root and it is refused all the same: the rule is about links, not
  // about where they lead.
  ASSERT_EQ(symlink("sub", (dir / "root/sub_link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "root/fifo").c_str(), 0600), 0);
  const std::string root = dir / "root";
  struct Case {
    const char* relative;
    ReadFault fault;
  } cases[] = {
      {"sub/file", ReadFault::kNone},       {"link", ReadFault::kMissing},
      {"up/secret", ReadFault::kMissing},   {"sub_link/file", ReadFault::kMissing},
      {"sub/../sub/file", ReadFault::kMissing}, {"./sub/file", ReadFault::kMissing},
      {"sub//file", ReadFault::kMissing},   {"fifo", ReadFault::kNotRegular},
      {"sub", ReadFault::kNotRegular},      {"absent", ReadFault::kMissing},
  };
  // Relative paths must be plain names joined by single slashes. Dot, dot-dot and empty parts fail
  // as kMissing even where, as in sub/../sub/file, the path would lead to an existing file.
  for (const Case& c : cases) {
    std::string out = "untouched", error;
    ReadFault fault = ReadFault::kCannotRead;
    const bool ok = orvo::file::ReadWholeBelow(root, c.relative, 100, &out, &error, &fault);
    EXPECT_EQ(ok, c.fault == ReadFault::kNone) << c.relative;
    EXPECT_EQ(fault, c.fault) << c.relative;
    if (ok) EXPECT_EQ(out, "inside");
    else EXPECT_EQ(error.rfind("cannot read " + root + "/" + c.relative + ": ", 0), 0u) << error;
  }
  std::vector<uint8_t> bytes;
  // The text "inside" has 6 bytes, so a cap of 5 refuses it and 6 lets it through.
  EXPECT_FALSE(orvo::file::ReadWholeBelow(root, "sub/file", 5, &bytes));  // the cap holds too
  EXPECT_TRUE(orvo::file::ReadWholeBelow(root, "sub/file", 6, &bytes));
}

}  // namespace
