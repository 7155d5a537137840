/*
 * Runs the path helpers, the positioned File handle, whole-file reads and writes, folder
 * operations and the recursive listing against real files on disk. Apart from the plain path
 * checks, each test gets its own temporary folder; Put lays down input with C stdio and At turns a
 * relative name into a path inside that folder. Tests that need a mode bit to refuse access first
 * ask access() and skip when the process is not bound by modes.
 */
#include "modtool/formats/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qr::modimport::io {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qr-modtool-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::string At(const std::string& rel) const { return dir_ + "/" + rel; }
  // Creates missing parent folders and replaces an existing file. A failed ASSERT here ends only
  // Put, not the test that called it.
  void Put(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(At(rel)).parent_path());
    FILE* f = std::fopen(At(rel).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  std::string dir_;
};

TEST(FilePaths, JoinAndClutter) {
  // An empty base adds no separator, and a base already ending in either slash keeps the one it
  // has. A leading slash on the second part is not folded, hence a//b.
  EXPECT_EQ(Join("", "b"), "b");
  EXPECT_EQ(Join("a/", "b"), "a/b");
  EXPECT_EQ(Join("a\\", "b"), "a\\b");
  EXPECT_EQ(Join("a", "b"), "a/b");
  EXPECT_EQ(Join("a", "/b"), "a//b");

  for (const char* name : {"", ".", "..", ".DS_Store", ".git", "THUMBS.DB", "thumbs.db",
                           "Desktop.ini", "desktop.INI"})
    EXPECT_TRUE(HostClutter(name)) << name;
  // The match is on the whole name: a suffix, a trailing space or a dot further in makes it an
  // ordinary file.
  for (const char* name : {"desktop.ini.bak", "thumbs.db ", "a.txt", "Thumbs", "x.DS_Store"})
    EXPECT_FALSE(HostClutter(name)) << name;
  // 0xFF is never valid in UTF-8, so this shows that undecodable name bytes survive the round trip
  // unchanged.
  EXPECT_EQ(Utf8(Path("caf\xC3\xA9/\xFF")), "caf\xC3\xA9/\xFF");
}

TEST_F(Files, PositionedTransfers) {
  File f;
  EXPECT_FALSE(f.ReadAt(0, nullptr, 0));  // nothing open
  EXPECT_FALSE(f.WriteAt(0, "x", 1));
  ASSERT_TRUE(f.Create(At("f.bin")));
  EXPECT_EQ(f.size, 0u);
  ASSERT_TRUE(f.WriteAt(0, "hello", 5));
  EXPECT_EQ(f.size, 5u);
  // A read right after a write that ended at the read's offset still reads the right bytes.
  char buf[16] = {};
  ASSERT_TRUE(f.WriteAt(5, " world", 6));
  EXPECT_EQ(f.size, 11u);
  // With 11 bytes in the file, offset 11 is a valid place for an empty read but not for one byte;
  // offset 12 is refused even for none.
  EXPECT_TRUE(f.ReadAt(11, buf, 0));
  EXPECT_FALSE(f.ReadAt(11, buf, 1));
  EXPECT_FALSE(f.ReadAt(12, buf, 0));
  // Offset plus count wraps to 0 here, so a bounds check on that sum alone would let it through.
  EXPECT_FALSE(f.ReadAt(UINT64_MAX, buf, 1));
  ASSERT_TRUE(f.ReadAt(6, buf, 5));
  EXPECT_EQ(std::string(buf, 5), "world");
  // Writing into the middle after a read, then reading across it.
  ASSERT_TRUE(f.WriteAt(0, "J", 1));
  ASSERT_TRUE(f.ReadAt(0, buf, 11));
  EXPECT_EQ(std::string(buf, 11), "Jello world");
  // A write past the end leaves a hole that reads as zeros and raises the size.
  ASSERT_TRUE(f.WriteAt(14, "!", 1));
  EXPECT_EQ(f.size, 15u);
  ASSERT_TRUE(f.ReadAt(10, buf, 5));
  // The explicit length keeps the zeros, at which a plain literal would end.
  EXPECT_EQ(std::string(buf, 5), std::string("d\0\0\0!", 5));
  // 2^63 is one more than a signed 64-bit file offset can hold.
  EXPECT_FALSE(f.WriteAt(uint64_t(1) << 63, "x", 1));
  ASSERT_TRUE(f.ReadAt(0, buf, 1));  // the handle still works after a refused transfer
  EXPECT_TRUE(f.Close());
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(f.size, 0u);
  EXPECT_EQ(f.position, -1);
  // Closing twice is allowed: the second call finds nothing open and still reports success.
  EXPECT_TRUE(f.Close());

  File g;
  ASSERT_TRUE(g.OpenRead(At("f.bin")));
  EXPECT_EQ(g.size, 15u);
  EXPECT_FALSE(g.WriteAt(0, "x", 1));  // read-only stream
  ASSERT_TRUE(g.ReadAt(0, buf, 5));
  EXPECT_EQ(std::string(buf, 5), "Jello");
  // Opening again through an open handle closes the old stream first.
  Put("small", "ab");
  ASSERT_TRUE(g.OpenRead(At("small")));
  EXPECT_EQ(g.size, 2u);
  File moved = std::move(g);
  EXPECT_FALSE(g.IsOpen());
  ASSERT_TRUE(moved.ReadAt(0, buf, 2));
  EXPECT_EQ(std::string(buf, 2), "ab");

  File h;
  EXPECT_FALSE(h.OpenRead(At("missing")));
  EXPECT_FALSE(h.OpenRead(dir_));  // a folder is no file
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(h.OpenRead(At("fifo")));  // nor a FIFO, which would wait for a writer
  EXPECT_FALSE(h.OpenRead("/dev/null"));  // nor a device
  EXPECT_FALSE(h.IsOpen());
  ASSERT_TRUE(h.OpenReadWrite(At("small")));
  ASSERT_TRUE(h.WriteAt(2, "c", 1));
  ASSERT_TRUE(h.ReadAt(0, buf, 3));
  EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST_F(Files, WholeFiles) {
  Put("five", "12345");
  Put("empty", "");
  std::string out = "keep";
  EXPECT_FALSE(ReadWhole(At("five"), 4, &out));
  EXPECT_EQ(out, "keep");
  EXPECT_FALSE(ReadWhole(At("missing"), 100, &out));
  EXPECT_FALSE(ReadWhole(dir_, 100, &out));
  EXPECT_EQ(out, "keep");
  // The limit is inclusive: five bytes pass with a limit of 5 and fail with 4.
  ASSERT_TRUE(ReadWhole(At("five"), 5, &out));
  EXPECT_EQ(out, "12345");
  ASSERT_TRUE(ReadWhole(At("empty"), 0, &out));
  EXPECT_EQ(out, "");

  const std::string bytes("a\0b\xFF", 4);
  ASSERT_TRUE(WriteWhole(At("w"), bytes));
  ASSERT_TRUE(ReadWhole(At("w"), 100, &out));
  EXPECT_EQ(out, bytes);
  ASSERT_TRUE(WriteWhole(At("w"), ""));
  ASSERT_TRUE(ReadWhole(At("w"), 100, &out));
  EXPECT_EQ(out, "");
  ASSERT_TRUE(WriteWhole(At("w"), "new"));
  EXPECT_FALSE(WriteWhole(At("no/such/folder/x"), "x"));
  fs::create_directories(At("dir/inner"));
  EXPECT_FALSE(WriteWhole(At("dir"), "x"));  // a folder stands there
  EXPECT_TRUE(IsDir(At("dir/inner")));
  // No temporary file is left behind by a success or a failure.
  std::vector<std::string> list;
  ASSERT_TRUE(ListFiles(dir_, &list));
  EXPECT_EQ(list, (std::vector<std::string>{"empty", "five", "w"}));
}

TEST_F(Files, FailedWholeWriteKeepsTheOldFile) {
  fs::create_directories(At("ro"));
  ASSERT_TRUE(WriteWhole(At("ro/x"), "old"));
  // Read and search rights without write let x be opened but stop names from being added, renamed
  // or removed in its folder.
  fs::permissions(At("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  if (access(At("ro").c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights that ignore modes";
  EXPECT_FALSE(WriteWhole(At("ro/x"), "replacement"));
  std::string out;
  ASSERT_TRUE(ReadWhole(At("ro/x"), 100, &out));
  EXPECT_EQ(out, "old");
}

TEST_F(Files, Folders) {
  EXPECT_TRUE(IsDir(dir_));
  EXPECT_FALSE(IsFile(dir_));
  ASSERT_TRUE(fs::create_directories(At("a/b/c")));
  Put("a/file", "x");
  EXPECT_TRUE(IsFile(At("a/file")));
  EXPECT_FALSE(IsDir(At("a/file")));
  EXPECT_FALSE(IsDir(At("missing")));
  EXPECT_FALSE(IsFile(At("missing")));

  // Links are followed by the tests, never by removal.
  Put("outside/keep", "k");
  fs::create_directory_symlink(At("outside"), At("a/link"));
  EXPECT_TRUE(IsDir(At("a/link")));
  ASSERT_TRUE(Rename(At("a/b"), At("a/moved")));
  EXPECT_TRUE(IsDir(At("a/moved/c")));
  EXPECT_FALSE(Rename(At("nothing"), At("x")));
  ASSERT_TRUE(RemoveAll(At("a")));
  EXPECT_FALSE(fs::exists(At("a")));
  EXPECT_TRUE(IsFile(At("outside/keep")));
  EXPECT_TRUE(RemoveAll(At("never-was")));
  Put("single", "s");
  EXPECT_TRUE(RemoveAll(At("single")));
  EXPECT_FALSE(IsFile(At("single")));
}

TEST_F(Files, FreeBytesAsksTheNearestExistingFolder) {
  const uint64_t here = FreeBytes(dir_);
  EXPECT_GT(here, 0u);
  const uint64_t below = FreeBytes(At("x/y/z"));
  EXPECT_GT(below, 0u);
  // Same volume; other processes may change the figure a little in between.
  const uint64_t diff = here > below ? here - below : below - here;
  EXPECT_LT(diff, uint64_t(1) << 30);
  // With no existing part at all, a relative path has to fall back on the working directory.
  EXPECT_GT(FreeBytes("relative/missing/path"), 0u);
}

TEST_F(Files, ListFilesSortsAndLeavesOutClutter) {
  Put("b.txt", "1");
  Put("A/c.bin", "2");
  Put(".git/config", "3");
  Put("Thumbs.db", "4");
  Put("A/desktop.ini", "5");
  // A and a must be two folders here, which takes a file system that tells case apart.
  Put("a/B", "6");
  Put("A/sub/deep/x", "7");
  // The file has an ordinary name but is left out because a folder above it is clutter.
  Put("node/.hidden/inside", "8");
  fs::create_directories(At("empty/folder"));
  std::vector<std::string> list = {"stale"};
  ASSERT_TRUE(ListFiles(dir_, &list));
  // Byte order puts capitals first, so A/ comes before a/; the old entry is gone and the empty
  // folder does not appear.
  EXPECT_EQ(list, (std::vector<std::string>{"A/c.bin", "A/sub/deep/x", "a/B", "b.txt"}));
  ASSERT_TRUE(ListFiles(dir_ + "/", &list));
  EXPECT_EQ(list.size(), 4u);
  ASSERT_TRUE(ListFiles(At("A"), &list));
  EXPECT_EQ(list, (std::vector<std::string>{"c.bin", "sub/deep/x"}));
}

TEST_F(Files, ListFilesRefusesWhatIsNoFolder) {
  Put("file", "x");
  std::vector<std::string> list = {"stale"};
  EXPECT_FALSE(ListFiles(At("file"), &list));
  // Unlike ReadWhole, a failed listing clears its output.
  EXPECT_TRUE(list.empty());
  list = {"stale"};
  EXPECT_FALSE(ListFiles(At("missing"), &list));
  EXPECT_TRUE(list.empty());
}

TEST_F(Files, ListFilesStaysInsideItsFolder) {
  Put("outside/secret", "s");
  Put("mod/inside.txt", "i");
  Put("mod/sub/real", "r");
  fs::create_directory_symlink(At("outside"), At("mod/dirlink"));
  fs::create_symlink(At("outside/secret"), At("mod/filelink-out"));
  fs::create_symlink("../outside/secret", At("mod/relative-out"));
  // The one link to be listed: its target is a file inside mod.
  fs::create_symlink("sub/real", At("mod/filelink-in"));
  // Its target also lies inside mod, but linked folders are not entered, so sub/real appears once.
  fs::create_directory_symlink(At("mod/sub"), At("mod/dirlink-in"));
  fs::create_symlink(At("mod/nowhere"), At("mod/dangling"));
  // A file name holding backslashes becomes a path with "/"; one that would hold ".." is dropped.
  Put("mod/x\\y", "b");
  Put("mod/a\\..\\b", "dots");
  std::vector<std::string> list, skipped;
  ASSERT_TRUE(ListFiles(At("mod"), &list, &skipped));
  // The name with dots would turn into a/../b; it is missing here and, not being a link, from
  // skipped too.
  EXPECT_EQ(list, (std::vector<std::string>{"filelink-in", "inside.txt", "sub/real", "x/y"}));
  for (const auto& p : list) EXPECT_EQ(p.find(".."), std::string::npos) << p;
  // Every link not listed is named, for the import's note.
  EXPECT_EQ(skipped, (std::vector<std::string>{"dangling", "dirlink", "dirlink-in", "filelink-out",
                                               "relative-out"}));

  // The listed folder may itself be reached through a link.
  fs::create_directory_symlink(At("mod"), At("modlink"));
  ASSERT_TRUE(ListFiles(At("modlink"), &list));
  EXPECT_EQ(list, (std::vector<std::string>{"filelink-in", "inside.txt", "sub/real", "x/y"}));
}

TEST_F(Files, ListFilesSkipsUnreadableSubfolders) {
  Put("mod/ok", "1");
  Put("mod/locked/hidden", "2");
  fs::permissions(At("mod/locked"), fs::perms::none);
  if (access(At("mod/locked").c_str(), R_OK) == 0) {
    // GTEST_SKIP returns at once, so the mode is put back first.
    fs::permissions(At("mod/locked"), fs::perms::owner_all);
    GTEST_SKIP() << "running with rights that ignore modes";
  }
  std::vector<std::string> list;
  EXPECT_TRUE(ListFiles(At("mod"), &list));
  EXPECT_EQ(list, (std::vector<std::string>{"ok"}));
  fs::permissions(At("mod/locked"), fs::perms::owner_all);
  fs::permissions(At("mod"), fs::perms::none);
  // An unreadable folder is passed over only below the top; when the listed folder itself cannot
  // be read, the call fails.
  EXPECT_FALSE(ListFiles(At("mod"), &list));
  fs::permissions(At("mod"), fs::perms::owner_all);
}

}  // namespace
}  // namespace qr::modimport::io
