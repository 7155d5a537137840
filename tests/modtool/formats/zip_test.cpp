/*
 * Checks ZipReader against two sources: archives assembled with ZipWriter, whose recorded fields
 * can be made to lie, and archives made by zip, Python, bsdtar and 7z, compared with what unzip
 * extracts. The usual path is to describe entries, let Build lay out the bytes, write them to a
 * scratch folder, Open that path, and hand the listed entries to Extract or ReadHead. The writer's
 * end_offset and directory_offset are used after Build, where Poke overwrites single fields in
 * place. Error texts are largely compared word for word, so rewording a message in the reader
 * breaks tests here. Strings preset to "(untouched)" show that a call left its output alone.
 */
#include "modtool/formats/zip.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>

#include "tests/fixtures/required_tools.h"
#include "tests/modtool/formats/deflate_test_util.h"
#include "tests/modtool/formats/zip_test_writer.h"

namespace qr::modimport {
namespace {

using testing::BitWriter;
using testing::Bytes;
using testing::ScratchDir;
using testing::ZipWriter;

// One final stored deflate block holding `text` (a valid method-8 stream).
Bytes StoredDeflate(const std::string& text) {
  // The final-block flag is 1 bit and block type 0 takes 2, then padding fills the first byte. LEN
  // and its complement NLEN follow, so "abc" becomes 01 03 00 FC FF and the three letters. The
  // stream is 5 bytes longer than the text, and 16-bit LEN limits the text to 65535 bytes.
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(0, 2);
  w.AlignToByte();
  w.Bits(static_cast<uint32_t>(text.size()), 16);
  w.Bits(static_cast<uint32_t>(text.size()) ^ 0xFFFF, 16);
  for (char c : text) w.Byte(static_cast<uint8_t>(c));
  return w.Finish();
}

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// What one Extract call did, kept apart from its result so that a test can see bytes that were
// delivered before a failure.
struct Extracted {
  bool ok = false;
  std::string error = "(untouched)";
  std::string bytes;
  // Number of sink calls, which shows how the data was cut into chunks.
  int calls = 0;
};

Extracted ExtractEntry(const ZipReader& zip, const ZipReader::Entry& e) {
  Extracted x;
  x.ok = zip.Extract(e, [&](const uint8_t* b, size_t n) {
    x.bytes.append(reinterpret_cast<const char*>(b), n);
    ++x.calls;
    return true;
  }, &x.error);
  return x;
}

// The result points into the reader's own entry list, so it must not be used after the reader is
// reopened or destroyed. If a name occurs twice, the first entry wins.
const ZipReader::Entry* Find(const ZipReader& zip, const std::string& name) {
  for (const auto& e : zip.entries())
    if (e.name == name) return &e;
  return nullptr;
}

class ZipFiles : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test writes to a path built
  // from an empty folder name.
  void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
  // Uses EXPECT because ASSERT macros need a function returning void. Tests that loop over cases
  // pass the same name again, so each case replaces the file of the one before.
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(testing::WriteFileBytes(path, bytes));
    return path;
  }
  ScratchDir dir_;
};

// ---- Open: the end record, ZIP64 and the central directory ----

TEST_F(ZipFiles, OpenMessages) {
  struct Case {
    const char* what;
    Bytes zip;
    const char* error;  // nullptr: opens
  };
  std::vector<Case> cases;
  {
    ZipWriter w;
    cases.push_back({"only an end record", w.Build(), nullptr});
  }
  // The fixed part of an end record is 22 bytes, so 21 is the longest file that is refused on
  // length alone.
  cases.push_back({"21 bytes", Bytes(21, 0), "it is too short to be a zip file"});
  cases.push_back({"no end record", Bytes(4000, 'x'), "it is not a zip file (no end of central directory)"});
  {
    ZipWriter w;
    w.AddStored("a", "x");
    w.disk = 1;
    cases.push_back({"disk number", w.Build(), "it is one part of a split zip file"});
  }
  {
    ZipWriter w;
    w.AddStored("a", "x");
    w.directory_disk = 2;
    cases.push_back({"directory's disk", w.Build(), "it is one part of a split zip file"});
  }
  {
    ZipWriter w;
    w.AddStored("a", "x");
    w.zip64_end = true;
    w.zip64_locator = false;
    cases.push_back({"ZIP64 markers, no locator", w.Build(), "a ZIP64 zip without its locator"});
  }
  {
    // An end record at offset 0 with a ZIP64 marker has no room for a locator before it.
    Bytes zip(22, 0);
    ZipWriter::Poke(zip, 0, 0x06054B50, 4);
    // Offset 10 is the total entry count, and 0xFFFF there says that the real count is in a ZIP64
    // record. A locator takes 20 bytes directly before the end record, which would start at offset
    // -20 here.
    ZipWriter::Poke(zip, 10, 0xFFFF, 2);
    cases.push_back({"ZIP64 marker at the start", zip, "a ZIP64 zip without its locator"});
  }
  {
    ZipWriter w;
    w.AddStored("a", "x");
    w.zip64_end = true;
    Bytes zip = w.Build();
    // Going back from the end record come the 20-byte locator and the 56-byte ZIP64 end record.
    // Byte 8 of the locator holds that record's offset, so adding 1 to the right value makes the
    // reader find no signature there.
    ZipWriter::Poke(zip, w.end_offset - 20 + 8, w.end_offset - 20 - 56 + 1, 8);  // locator aims off
    cases.push_back({"locator aims at no ZIP64 record", zip, "a ZIP64 zip whose end record does not read"});
    ZipWriter::Poke(zip, w.end_offset - 20 + 8, uint64_t{1} << 62, 8);
    cases.push_back({"locator aims past the file", zip, "a ZIP64 zip whose end record does not read"});
  }
  {
    ZipWriter w;
    w.AddStored("a", "x");
    Bytes zip = w.Build();
    // Offset 16 of the end record is where the directory starts, and offset 12 is its length.
    ZipWriter::Poke(zip, w.end_offset + 16, zip.size() + 1, 4);
    cases.push_back({"directory offset past the end", zip, "its central directory is outside the file"});
    // The right start is put back first, so the next case fails on the length alone: a directory
    // as long as the whole file cannot fit when it starts after an entry.
    ZipWriter::Poke(zip, w.end_offset + 16, w.directory_offset, 4);
    ZipWriter::Poke(zip, w.end_offset + 12, zip.size(), 4);
    cases.push_back({"directory longer than the file", zip, "its central directory is outside the file"});
  }
  {
    ZipWriter w;
    w.AddStored("a", "x");
    // The directory holds one record, so the walk reaches its end while a second one is still due.
    w.count_override = 2;
    cases.push_back({"count above the records", w.Build(), "its central directory is damaged"});
  }
  {
    ZipWriter w;
    w.AddStored("a", "x");
    w.AddStored("b", "y");
    Bytes zip = w.Build();
    // A central record is 46 fixed bytes plus its name. "a" makes the first one 47 bytes long,
    // which puts the second signature at 47.
    ZipWriter::Poke(zip, w.directory_offset + 47, 0x12345678, 4);  // the second record's signature
    cases.push_back({"second record without its signature", zip, "its central directory is damaged"});
    // Building again drops the broken signature, so the next case has just one fault.
    zip = w.Build();
    // Offset 32 is the comment length. The two records take 94 bytes together, so a first record
    // of 47 + 200 bytes runs past the directory's end.
    ZipWriter::Poke(zip, w.directory_offset + 32, 200, 2);  // a comment running past the directory
    cases.push_back({"record overruns the directory", zip, "its central directory is damaged"});
  }
  {
    // A huge ZIP64 entry count is damage found before anything is allocated for it.
    ZipWriter w;
    w.AddStored("a", "x");
    w.zip64_end = true;
    w.count_override = int64_t{1} << 60;
    cases.push_back({"ZIP64 count of 2^60", w.Build(), "its central directory is damaged"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZipReader zip;
    // Open must write the error only when it fails; the preset text would show a write on success.
    std::string error = "(untouched)";
    const std::string path = Write("case.zip", c.zip);
    const bool ok = zip.Open(path, &error);
    EXPECT_EQ(ok, c.error == nullptr);
    EXPECT_EQ(error, c.error ? c.error : "(untouched)");
    if (!ok) {
      // A failed Open must not leave a partial list, even when the damage is found after a good
      // first record, as in the case with the broken second signature.
      EXPECT_TRUE(zip.entries().empty());
    }
  }
  ZipReader zip;
  std::string error;
  EXPECT_FALSE(zip.Open(dir_ / "missing.zip", &error));
  EXPECT_EQ(error, "cannot open " + (dir_ / "missing.zip"));
}

// The directory size limit holds even when the file really holds that much (a sparse file).
TEST_F(ZipFiles, DirectoryOver256MiBIsRefused) {
  // One byte more than 256 MiB (268435456).
  const uint64_t directory_size = 268435457;
  const std::string path = dir_ / "big.zip";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  Bytes end(22, 0);
  ZipWriter::Poke(end, 0, 0x06054B50, 4);
  ZipWriter::Poke(end, 10, 1, 2);
  ZipWriter::Poke(end, 12, directory_size, 4);
  ZipWriter::Poke(end, 16, 0, 4);
  // Writing past the end of the new file leaves a hole that reads as zeros and takes almost no
  // disk space. The directory claims bytes 0 up to directory_size, exactly where the end record
  // begins, so its bounds are right and just the size limit can refuse it.
  ASSERT_EQ(::pwrite(fd, end.data(), end.size(), static_cast<off_t>(directory_size)), 22);
  ::close(fd);
  ZipReader zip;
  std::string error;
  EXPECT_FALSE(zip.Open(path, &error));
  EXPECT_EQ(error, "its central directory is outside the file");
}

TEST_F(ZipFiles, EndRecordNearestTheEndIsTaken) {
  // A comment holding a second end record (22 bytes before the end) that describes no entries.
  ZipWriter w;
  w.AddStored("a.txt", "x");
  // Built with an explicit length because the record is mostly zero bytes, which would end a
  // string literal. Its zero comment length is consistent too, since it stands at the very end of
  // the file.
  std::string fake(22, '\0');
  fake[0] = 'P', fake[1] = 'K', fake[2] = 5, fake[3] = 6;
  w.comment = fake;
  ZipReader zip;
  std::string error;
  ASSERT_TRUE(zip.Open(Write("c.zip", w.Build()), &error)) << error;
  EXPECT_TRUE(zip.entries().empty());

  // Without the fake, the same zip lists its entry; fewer counted than present lists only those.
  ZipWriter v;
  v.AddStored("a.txt", "x");
  v.AddStored("b.txt", "y");
  // Too low a count is accepted and ends the walk early, while a count above the records present
  // is damage, as OpenMessages shows.
  v.count_override = 1;
  ASSERT_TRUE(zip.Open(Write("d.zip", v.Build()), &error)) << error;
  ASSERT_EQ(zip.entries().size(), 1u);
  EXPECT_EQ(zip.entries()[0].name, "a.txt");
}

TEST_F(ZipFiles, Zip64Fields) {
  ZipWriter w;
  {
    auto& item = w.AddStored("offset-only", "hello");
    // A ZIP64 extra field holds just the values whose 32-bit fields carry the marker. Here its
    // first 8 bytes are the offset, and a reader that expected the size there would go wrong; the
    // next entry has all three, in the order size, compressed size, offset.
    item.zip64_offset = true;
    // An unrelated extra field first: the walk must step over it.
    item.extra_before = {0x55, 0x54, 0x05, 0x00, 1, 2, 3, 4, 5};
  }
  {
    auto& item = w.AddStored("all-three", "world!");
    item.zip64_size = item.zip64_compressed = item.zip64_offset = true;
  }
  w.zip64_end = true;
  ZipReader zip;
  std::string error;
  ASSERT_TRUE(zip.Open(Write("z.zip", w.Build()), &error)) << error;
  ASSERT_EQ(zip.entries().size(), 2u);
  EXPECT_EQ(zip.entries()[0].local_offset, 0u);
  EXPECT_EQ(zip.entries()[0].size, 5u);
  EXPECT_EQ(ExtractEntry(zip, zip.entries()[0]).bytes, "hello");
  EXPECT_EQ(zip.entries()[1].size, 6u);
  EXPECT_EQ(zip.entries()[1].compressed_size, 6u);
  EXPECT_EQ(ExtractEntry(zip, zip.entries()[1]).bytes, "world!");
}

// ---- Names ----

TEST_F(ZipFiles, NamesInCp437AndUtf8) {
  ZipWriter w;
  w.AddStored("dir\\sub\\file.txt", "a");
  w.AddStored("folder\\", "");
  w.AddStored("top/", "");
  // The literal is split because a hex escape takes every hex digit that follows, and "b" and "e"
  // would be read as part of it.
  w.AddStored("\x81" "ber.txt", "b");
  // Flag 0x0800 marks the name as UTF-8. The reader then keeps the bytes as they are, so 0x81
  // stays 0x81 although it is not valid UTF-8 by itself, while the entry before it is decoded from
  // code page 437.
  w.AddStored("\x81" "ber-utf8.txt", "c").flags = 0x0800;
  ZipReader zip;
  std::string error;
  ASSERT_TRUE(zip.Open(Write("n.zip", w.Build()), &error)) << error;
  ASSERT_EQ(zip.entries().size(), 5u);
  EXPECT_EQ(zip.entries()[0].name, "dir/sub/file.txt");
  EXPECT_FALSE(zip.entries()[0].is_dir);
  EXPECT_EQ(zip.entries()[1].name, "folder/");
  // The folder mark must also be found when the name was written with a backslash at its end.
  EXPECT_TRUE(zip.entries()[1].is_dir);
  EXPECT_TRUE(zip.entries()[2].is_dir);
  EXPECT_EQ(zip.entries()[3].name, "\xC3\xBC" "ber.txt");  // U+00FC
  EXPECT_EQ(zip.entries()[4].name, "\x81" "ber-utf8.txt");
}

// The code page 437 table against python3's own codec.
TEST(ZipNames, Cp437MatchesPython) {
  ASSERT_TRUE(testing::PythonHasModule("codecs")) << "python3 with codecs is required";
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  ASSERT_TRUE(testing::RunPython(dir, R"(
import sys
open(sys.argv[1], 'wb').write(bytes(range(256)).decode('cp437').encode('utf-8'))
)", "'" + (dir / "cp437") + "'"));
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  all['\\'] = '/';  // both sides agree on everything but the separator
  const Bytes expected = testing::ReadFileBytes(dir / "cp437");
  std::string python(expected.begin(), expected.end());
  // The index still fits after the conversion to UTF-8: the first 128 characters take one byte
  // each, so the backslash is at 92 in both strings.
  python[static_cast<size_t>('\\')] = '/';
  EXPECT_EQ(ZipReader::NameOf(all.data(), all.size(), false), python);
}

TEST(ZipNames, SafeName) {
  // Maps a name to its cleaned form, or to nullptr when it must be refused. Empty and "." parts
  // are dropped, so "a//b/./c" gives "a/b/c". A ".." part refuses the name even where the path
  // would stay inside, as in "a/../b", but "..." is an ordinary name.
  const std::map<std::string, const char*> cases = {
      {"a//b/./c", "a/b/c"},
      {"\\lead\\x.bin", "lead/x.bin"},
      {"dir/", "dir"},
      {"a/.../b", "a/.../b"},
      {"m\x7F\xC3\xA9/x", "m\x7F\xC3\xA9/x"},
      {"./", nullptr},
      {"", nullptr},
      {"a/../b", nullptr},
      {"..", nullptr},
      {"a\\..\\..\\x", nullptr},
      {"../x", nullptr},
      {"/abs", nullptr},
      {"C:x", nullptr},
      {"c:\\windows\\x", nullptr},
      {"tab\there", nullptr},
      {"nl/\n", nullptr},
      {"./.", nullptr},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    std::string out = "(untouched)";
    EXPECT_EQ(ZipReader::SafeName(name, &out), expected != nullptr);
    // On refusal the output keeps its old value, so callers have to look at the result and not at
    // the string.
    EXPECT_EQ(out, expected ? expected : "(untouched)");
  }
  // A refusal says what the name is.
  const std::pair<std::string, std::string> reasons[] = {
      {"", "an empty name"},
      {"./.", "an empty name"},
      {"a/../b", "a name that leads outside its folder"},
      {"/abs", "a name that leads outside its folder"},
      {"c:\\windows\\x", "a name that leads outside its folder"},
      {"tab\there", "a name with a control character in it"},
      {"nl/\n", "a name with a control character in it"},
  };
  for (const auto& [name, reason] : reasons) {
    std::string out;
    const char* why = "(none)";
    EXPECT_FALSE(ZipReader::SafeName(name, &out, &why)) << name;
    // Wrapped in std::string to compare the text; two char pointers would be compared by address.
    EXPECT_EQ(std::string(why), reason) << name;
  }
}

TEST(ZipNames, LooksLikeZip) {
  // Four bytes are needed: a local header signature, or an end record signature for an archive
  // without entries. The other PK signatures do not count, and an empty buffer is simply not a
  // zip.
  const std::vector<std::pair<Bytes, bool>> cases = {
      {{'P', 'K', 3, 4}, true},      {{'P', 'K', 5, 6, 0}, true}, {{'P', 'K', 3}, false},
      {{'P', 'K', 7, 8}, false},     {{'P', 'K', 1, 2}, false},   {{}, false},
      {{'p', 'k', 3, 4}, false},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(ZipReader::LooksLikeZip(bytes.data(), bytes.size()), expected);
}

// ---- Entries: extraction and its refusals ----

TEST_F(ZipFiles, EntryMessages) {
  // The trailing numbers are the positions that the case table and the later checks index by, so a
  // new entry belongs at the end.
  ZipWriter w;
  w.AddStored("good.txt", "stored bytes");                                                     // 0
  w.AddStored("secret.txt", "x").flags = 1;                                                    // 1
  // The last argument is the original data, from which the recorded size and checksum come; the
  // second is what is stored in the file. Letting them differ is how the entries below lie about
  // themselves.
  w.AddCompressed("bz.bin", B("BZh9"), 12, B("x"));                                            // 2
  // Stored data has equal compressed and original sizes. Raising one from 3 to 4 is found before
  // the sink gets a byte.
  w.AddStored("sizes.txt", "abc").size = 4;                                                    // 3
  w.AddStored("crc.txt", "abc").crc ^= 1;                                                      // 4
  // The stream inflates to 10 bytes against a recorded 5, and the table expects nothing to be
  // delivered.
  w.AddCompressed("long.txt", StoredDeflate("0123456789"), 8, B("01234"));                     // 5
  // Four bytes come out where five are recorded, and this shows up as a checksum mismatch.
  w.AddCompressed("short.txt", StoredDeflate("0123"), 8, B("01234"));                          // 6
  {
    // Byte 0 is the block header, 1 and 2 are LEN, 3 and 4 are NLEN. Flipping index 2 turns LEN
    // from 0x0003 into 0xFF03.
    Bytes bad = StoredDeflate("abc");
    bad[2] ^= 0xFF;  // LEN no longer matches NLEN
    w.AddCompressed("damaged.txt", bad, 8, B("abc"));                                          // 7
  }
  w.AddCompressed("deflated.txt", StoredDeflate("inflated text"), 8, B("inflated text"));      // 8
  w.AddCompressed("empty.txt", StoredDeflate(""), 8, B(""));                                   // 9
  Bytes bytes = w.Build();
  const std::string path = Write("e.zip", bytes);
  ZipReader zip;
  std::string error;
  ASSERT_TRUE(zip.Open(path, &error)) << error;
  const auto& es = zip.entries();
  ASSERT_EQ(es.size(), 10u);

  struct Case {
    size_t index;
    bool ok;
    const char* error;
    // The checksum is known only after the last byte, so entries 4 and 6 have already delivered
    // data when they fail. Whoever consumes a sink must throw its bytes away if Extract returns
    // false.
    const char* bytes;  // what the sink received
  };
  const Case cases[] = {
      {0, true, nullptr, "stored bytes"},
      {1, false, "secret.txt is encrypted (a password-protected zip): extract it with the password first", ""},
      {2, false, "bz.bin is compressed with method 12 (only stored and deflated entries are read): extract the zip first", ""},
      {3, false, "sizes.txt: a stored entry whose sizes disagree", ""},
      {4, false, "crc.txt: its checksum does not match (the zip is damaged or incomplete)", "abc"},
      {5, false, "long.txt: longer than its recorded size", ""},
      {6, false, "short.txt: its checksum does not match (the zip is damaged or incomplete)", "0123"},
      {7, false, "damaged.txt: its compressed data is damaged (a stored block whose length check fails)", ""},
      {8, true, nullptr, "inflated text"},
      {9, true, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(es[c.index].name);
    const Extracted x = ExtractEntry(zip, es[c.index]);
    EXPECT_EQ(x.ok, c.ok);
    EXPECT_EQ(x.error, c.error ? c.error : "(untouched)");
    EXPECT_EQ(x.bytes, c.bytes);
  }
  // An empty sink verifies without delivering.
  EXPECT_TRUE(zip.Extract(es[8], nullptr, nullptr));
  // The checksum is still compared when there is no sink to deliver to.
  EXPECT_FALSE(zip.Extract(es[4], nullptr, &error));
  // A sink that stops.
  error.clear();
  EXPECT_FALSE(zip.Extract(es[0], [](const uint8_t*, size_t) { return false; }, &error));
  EXPECT_EQ(error, "stopped");
  // The stored and the deflated path call the sink separately, so stopping is checked on both.
  EXPECT_FALSE(zip.Extract(es[8], [](const uint8_t*, size_t) { return false; }, &error));
  EXPECT_EQ(error, "stopped");

  // Local headers and data that lie outside the file, from damaged central records.
  ZipReader::Entry moved = es[0];
  moved.local_offset = bytes.size() + 10;
  EXPECT_FALSE(zip.Extract(moved, nullptr, &error));
  EXPECT_EQ(error, "good.txt: its local header does not read");
  moved.local_offset = 1;  // no local signature there
  EXPECT_FALSE(zip.Extract(moved, nullptr, &error));
  EXPECT_EQ(error, "good.txt: its local header does not read");
  moved = es[0];
  // Both sizes change together; otherwise the check that a stored entry's sizes agree would fail
  // first and hide the bounds check.
  moved.compressed_size = moved.size = bytes.size();
  uint64_t data_offset = 0;
  EXPECT_FALSE(zip.DataOffset(moved, &data_offset, &error));
  EXPECT_EQ(error, "good.txt: its data is outside the file");
  EXPECT_FALSE(zip.Extract(moved, nullptr, &error));
  EXPECT_EQ(error, "good.txt: its data is outside the file");
  EXPECT_TRUE(zip.DataOffset(es[0], &data_offset, &error));
  // The local header is 30 fixed bytes and "good.txt" adds 8, so the data starts at 38.
  EXPECT_EQ(data_offset, 30u + 8u);

  // A failed Extract leaves the reader usable.
  EXPECT_EQ(ExtractEntry(zip, es[8]).bytes, "inflated text");
}

// A file cut short after it was opened: stored data no longer reads, and the reads of deflated
// data fail (the inflater sees the input end at once).
TEST_F(ZipFiles, FileCutAfterOpen) {
  ZipWriter w;
  w.AddStored("stored.txt", std::string(5000, 's'));
  w.AddCompressed("deflated.txt", StoredDeflate(std::string(5000, 'd')), 8, Bytes(5000, 'd'));
  const Bytes bytes = w.Build();
  // The second entry's data follows the first header and name (30 + 10), its 5000 bytes, and the
  // second header and name (30 + 12), which makes 5082. Renaming an entry or changing its length
  // moves this.
  const uint64_t second_data = 30 + 10 + 5000 + 30 + 12;
  const struct {
    size_t index;
    uint64_t cut_at;
    const char* error;
  } cases[] = {
      {0, 30 + 10 + 100, "stored.txt: does not read"},
      {1, second_data + 100,
       "deflated.txt: its compressed data is damaged (the compressed data ends inside a block header)"},
  };
  for (const auto& c : cases) {
    const std::string path = Write("cut.zip", bytes);
    ZipReader zip;
    std::string error;
    ASSERT_TRUE(zip.Open(path, &error)) << error;
    // Must come after Open, since the cut also removes the directory. The reader works from the
    // list it already holds but fetches entry data from the file on each call.
    std::filesystem::resize_file(path, c.cut_at);
    EXPECT_FALSE(zip.Extract(zip.entries()[c.index], nullptr, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(ZipFiles, ReadHead) {
  ZipWriter w;
  w.AddStored("stored.txt", "0123456789").crc ^= 1;  // no CRC check in ReadHead
  w.AddCompressed("deflated.txt", StoredDeflate("abcdefghij"), 8, B("abcdefghij"));
  w.AddStored("secret.txt", "x").flags = 1;
  w.AddCompressed("method.bin", B("x"), 14, B("x"));
  w.AddStored("lying.txt", "abc").size = 1000;  // never read past the entry's own bytes
  w.AddStored("empty.txt", "");
  ZipReader zip;
  std::string error;
  ASSERT_TRUE(zip.Open(Write("h.zip", w.Build()), &error)) << error;
  const auto& es = zip.entries();
  // Starts with old content to show that ReadHead replaces the buffer and does not append to it.
  Bytes out = {1, 2, 3};
  EXPECT_TRUE(zip.ReadHead(es[0], 4, &out, &error));
  EXPECT_EQ(out, B("0123"));
  // Asking for more than the entry holds succeeds with a shorter result, so callers must go by the
  // buffer's size.
  EXPECT_TRUE(zip.ReadHead(es[0], 100, &out, &error));
  EXPECT_EQ(out, B("0123456789"));
  EXPECT_TRUE(zip.ReadHead(es[1], 3, &out, &error));
  EXPECT_EQ(out, B("abc"));
  EXPECT_TRUE(zip.ReadHead(es[1], 1000, &out, &error));
  EXPECT_EQ(out, B("abcdefghij"));
  error = "(untouched)";
  // Entries that cannot be decoded return false with an empty buffer and no message. An empty
  // entry also gives an empty buffer but returns true, so the result is what tells them apart.
  EXPECT_FALSE(zip.ReadHead(es[2], 4, &out, &error));
  EXPECT_FALSE(zip.ReadHead(es[3], 4, &out, &error));
  EXPECT_EQ(error, "(untouched)");
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(zip.ReadHead(es[4], 4096, &out, &error));
  EXPECT_EQ(out, B("abc"));
  EXPECT_TRUE(zip.ReadHead(es[5], 10, &out, &error));
  EXPECT_TRUE(out.empty());
}

// ---- Archives made by outside tools ----

// Writes a tree of files that cover the paths that matter: several chunks of stored data, data
// that deflates, an empty file, a folder, a name with a space.
void MakeTree(const ScratchDir& dir) {
  // The files go under "in" so that archives and unzipped copies, written beside it, are not
  // packed into a later archive.
  std::filesystem::create_directories(dir / "in/folder/deeper");
  std::filesystem::create_directories(dir / "in/empty-folder");
  testing::WriteFileBytes(dir / "in/big.bin", testing::SampleData(2500000, 5));
  testing::WriteFileBytes(dir / "in/folder/text.txt", testing::SampleData(70000, 6));
  testing::WriteFileBytes(dir / "in/folder/deeper/with space.dat", testing::SampleData(1234, 8));
  testing::WriteFileBytes(dir / "in/empty.txt", {});
}

// Every file entry extracts to what unzip gives for it, and the directory entries are marked.
void ExpectMatchesUnzip(const ScratchDir& dir, const std::string& zip_path, size_t expected_files) {
  ZipReader zip;
  std::string error;
  ASSERT_TRUE(zip.Open(zip_path, &error)) << error;
  const std::string unzipped = dir / "unzipped";
  // Files left from an earlier archive could otherwise stand in for ones that unzip did not write
  // this time.
  std::filesystem::remove_all(unzipped);
  ASSERT_TRUE(testing::Run("unzip -q -o '" + zip_path + "' -d '" + unzipped + "'"));
  size_t files = 0;
  for (const auto& e : zip.entries()) {
    SCOPED_TRACE(e.name);
    if (e.is_dir) {
      EXPECT_EQ(e.size, 0u);
      // Folders leave the loop before the SafeName check, which would refuse a name such as "./"
      // that has no parts left.
      continue;
    }
    ++files;
    const Extracted x = ExtractEntry(zip, e);
    ASSERT_TRUE(x.ok) << x.error;
    const Bytes want = testing::ReadFileBytes(unzipped + "/" + e.name);
    EXPECT_EQ(x.bytes.size(), want.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data; the size
    // check before it gives a readable hint.
    EXPECT_TRUE(x.bytes == std::string(want.begin(), want.end()));
    std::string safe;
    EXPECT_TRUE(ZipReader::SafeName(e.name, &safe));
  }
  EXPECT_EQ(files, expected_files);
}

TEST(ZipOutsideTools, InfoZip) {
  QR_REQUIRE_TOOLS("zip", "unzip");
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  MakeTree(dir);
  const std::string in = "cd '" + (dir / "in") + "' && zip -q -r -X ";
  // Stored, deflated, and deflated with ZIP64 fields forced even though the files are small.
  for (const char* variant : {"-0", "-1", "-1 -fz"}) {
    SCOPED_TRACE(variant);
    const std::string zip_path = dir / "out.zip";
    // zip updates an archive that already exists, so entries from the variant before would remain.
    std::filesystem::remove(zip_path);
    ASSERT_TRUE(testing::Run(in + variant + " '" + zip_path + "' ."));
    ExpectMatchesUnzip(dir, zip_path, 4);
    ZipReader zip;
    ASSERT_TRUE(zip.Open(zip_path, nullptr));
    const ZipReader::Entry* big = Find(zip, "big.bin");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->method, std::string(variant) == "-0" ? 0 : 8);
    const Extracted x = ExtractEntry(zip, *big);
    // Stored data comes 1 MiB at a time; deflated data in the inflater's chunks.
    EXPECT_EQ(x.calls, 3);
    ASSERT_NE(Find(zip, "empty-folder/"), nullptr);
    EXPECT_TRUE(Find(zip, "empty-folder/")->is_dir);
  }
}

TEST(ZipOutsideTools, InfoZipRefusals) {
  QR_REQUIRE_TOOLS("zip");
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  testing::WriteFileBytes(dir / "a.txt", testing::SampleData(300000, 9));
  const std::string cd = "cd '" + dir.path() + "' && ";
  ZipReader zip;
  std::string error;

  ASSERT_TRUE(testing::Run(cd + "zip -q -P secret enc.zip a.txt"));
  ASSERT_TRUE(zip.Open(dir / "enc.zip", &error)) << error;
  ASSERT_EQ(zip.entries().size(), 1u);
  EXPECT_FALSE(zip.Extract(zip.entries()[0], nullptr, &error));
  EXPECT_EQ(error, "a.txt is encrypted (a password-protected zip): extract it with the password first");

  // Support for bzip2 is optional in builds of zip, so this part runs only if the command
  // succeeds.
  if (testing::Run(cd + "zip -q -Z bzip2 bz.zip a.txt 2>/dev/null")) {
    ASSERT_TRUE(zip.Open(dir / "bz.zip", &error)) << error;
    EXPECT_FALSE(zip.Extract(zip.entries()[0], nullptr, &error));
    EXPECT_EQ(error, "a.txt is compressed with method 12 (only stored and deflated entries are read): extract the zip first");
  }

  // 300000 bytes do not fit in one 64k part. The file named split.zip is the last part and holds
  // the end record, whose disk number is then not 0.
  ASSERT_TRUE(testing::Run(cd + "zip -q -0 -s 64k split.zip a.txt"));
  EXPECT_FALSE(zip.Open(dir / "split.zip", &error));
  EXPECT_EQ(error, "it is one part of a split zip file");

  // Cut short: the end record is gone.
  ASSERT_TRUE(testing::Run(cd + "zip -q plain.zip a.txt"));
  Bytes plain = testing::ReadFileBytes(dir / "plain.zip");
  // Without an archive comment the end record is the last 22 bytes, so cutting 30 removes it and 8
  // bytes of the directory.
  Bytes cut(plain.begin(), plain.end() - 30);
  testing::WriteFileBytes(dir / "cut.zip", cut);
  EXPECT_FALSE(zip.Open(dir / "cut.zip", &error));
  EXPECT_EQ(error, "it is not a zip file (no end of central directory)");
  // Damaged in the middle of its deflated data.
  Bytes damaged = plain;
  // XOR with a non-zero value changes every byte in the range. The directory at the end is
  // untouched, so Open still succeeds.
  for (size_t i = 100; i < 140; ++i) damaged[i] ^= 0x5A;
  testing::WriteFileBytes(dir / "damaged.zip", damaged);
  ASSERT_TRUE(zip.Open(dir / "damaged.zip", &error)) << error;
  EXPECT_FALSE(zip.Extract(zip.entries()[0], nullptr, &error));
  // Just the prefix is checked, because scrambled data may break the inflater or may inflate to
  // bytes with a wrong checksum.
  EXPECT_TRUE(error.rfind("a.txt: ", 0) == 0) << error;
}

TEST(ZipOutsideTools, PythonZipfile) {
  QR_REQUIRE_TOOLS("unzip");
  ASSERT_TRUE(testing::PythonHasModule("zipfile")) << "python3 with zipfile is required";
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  MakeTree(dir);
  // With force_zip64 the local header gets a ZIP64 extra field that the central record of such a
  // small entry lacks. The data offset therefore has to come from the lengths in the local header.
  const char* program = R"(
import sys, zipfile
d = sys.argv[1]
with zipfile.ZipFile(d + '/py.zip', 'w') as z:
    big = open(d + '/in/big.bin', 'rb').read()
    with z.open(zipfile.ZipInfo('big64.bin'), 'w', force_zip64=True) as f:
        f.write(big)
    info = zipfile.ZipInfo('deflated64.txt')
    info.compress_type = zipfile.ZIP_DEFLATED
    with z.open(info, 'w', force_zip64=True) as f:
        f.write(open(d + '/in/folder/text.txt', 'rb').read())
    z.write(d + '/in/folder/text.txt', 'plain.txt', compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    z.writestr('caf\u00e9/\u00fcber.txt', 'utf-8 name')
    z.writestr('empty.txt', '')
    z.writestr(zipfile.ZipInfo('dir/'), '')
)";
  ASSERT_TRUE(testing::RunPython(dir, program, "'" + dir.path() + "'"));
  // Five files: big64.bin, deflated64.txt, plain.txt, the one with accents and empty.txt. The
  // entry "dir/" is a folder and is not counted.
  ExpectMatchesUnzip(dir, dir / "py.zip", 5);
  ZipReader zip;
  std::string error;
  ASSERT_TRUE(zip.Open(dir / "py.zip", &error)) << error;
  const ZipReader::Entry* utf8 = Find(zip, "caf\xC3\xA9/\xC3\xBC" "ber.txt");
  ASSERT_NE(utf8, nullptr);
  EXPECT_TRUE(utf8->flags & 0x0800);
  ASSERT_NE(Find(zip, "big64.bin"), nullptr);
  EXPECT_EQ(Find(zip, "big64.bin")->size, 2500000u);
}

TEST(ZipOutsideTools, BsdtarAnd7z) {
  QR_REQUIRE_TOOLS("bsdtar", "7z", "unzip");
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  MakeTree(dir);
  const std::string cd = "cd '" + (dir / "in") + "' && ";
  ASSERT_TRUE(testing::Run(cd + "bsdtar --format zip -cf '" + (dir / "bsd.zip") + "' ."));
  ExpectMatchesUnzip(dir, dir / "bsd.zip", 4);
  ASSERT_TRUE(testing::Run(cd + "7z a -tzip -mx=1 -bd '" + (dir / "7z.zip") + "' . >/dev/null"));
  ExpectMatchesUnzip(dir, dir / "7z.zip", 4);
}

// Damaged archives (bytes changed anywhere, ZIP64 fields included) open or fail with a message,
// and every entry they list extracts or fails with one, without reading outside the file.
TEST_F(ZipFiles, DamagedArchivesFailCleanly) {
  ZipWriter w;
  w.AddStored("a.txt", "stored entry");
  w.AddCompressed("b.txt", StoredDeflate("deflated entry"), 8, B("deflated entry"));
  {
    auto& item = w.AddStored("c.txt", "zip64 entry");
    item.zip64_size = item.zip64_compressed = item.zip64_offset = true;
  }
  w.zip64_end = true;
  const Bytes good = w.Build();
  // The fixed seed makes each run produce the same damage, so the round number in a failure is
  // enough to repeat it.
  uint32_t x = 99;
  auto next = [&x] {
    x = x * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return x >> 8;
  };
  for (int round = 0; round < 120; ++round) {
    Bytes bad = good;
    // Mostly the directory and end records, where the counts, sizes and offsets live.
    const size_t from = round % 4 == 0 ? 0 : w.directory_offset;
    // Rounds change one to four bytes: round 0 changes one anywhere in the file, round 3 changes
    // four from the directory onward. A new value may equal the old one, so an archive that opens
    // and extracts normally is also a valid outcome.
    for (int k = 0; k <= round % 4; ++k) bad[from + next() % (bad.size() - from)] = static_cast<uint8_t>(next());
    SCOPED_TRACE(round);
    ZipReader zip;
    std::string error;
    if (!zip.Open(Write("bad.zip", bad), &error)) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    for (const auto& e : zip.entries()) {
      error.clear();
      uint64_t total = 0;
      const bool ok = zip.Extract(e, [&](const uint8_t*, size_t n) {
        total += n;
        return true;
      }, &error);
      EXPECT_TRUE(ok || !error.empty());
      // Holds for failed extractions too: the sink never gets more than the size recorded in the
      // entry, so a consumer can rely on that limit.
      EXPECT_LE(total, e.size);
      std::vector<uint8_t> head;
      zip.ReadHead(e, 64, &head, nullptr);
      EXPECT_LE(head.size(), 64u);
    }
  }
}

// Names an attacker would write come through SafeName refused, while the listing keeps them.
TEST_F(ZipFiles, TraversalNamesAreListedButNotSafe) {
  ZipWriter w;
  w.AddStored("../evil.txt", "x");
  w.AddStored("/etc/passwd", "x");
  w.AddStored("ok\\..\\..\\evil", "x");
  w.AddStored("C:\\evil", "x");
  w.AddStored("fine/name.txt", "x");
  ZipReader zip;
  std::string error;
  ASSERT_TRUE(zip.Open(Write("t.zip", w.Build()), &error)) << error;
  std::vector<std::string> safe;
  // The listing reports names as recorded apart from decoding and separators. Code that turns an
  // entry into a path has to pass its name through SafeName and skip the entry when that returns
  // false.
  for (const auto& e : zip.entries()) {
    std::string out;
    if (ZipReader::SafeName(e.name, &out)) safe.push_back(out);
  }
  EXPECT_EQ(safe, std::vector<std::string>{"fine/name.txt"});
}

}  // namespace
}  // namespace qr::modimport
