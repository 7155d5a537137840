/*
 * Checks the save-state container: its byte layout, CRCs, size limits, refusal texts and the
 * replacement of files on disk. SerializeStateFile turns blobs into a 32-byte header, a 24-byte
 * header before each payload and a 4-byte trailer CRC, and ParseStateFile walks the same bytes
 * back. Damage tests start from a good file, change bytes at known offsets, often with Put32, and
 * call FixTrailer where the trailer must still match. Tests that touch the disk work inside a
 * TempDir, which removes its folder at the end.
 */
#include "engine/savestate/savestate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace ss = orvo::savestate;
using ss::Blob;
using ss::MakeTag;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The array reference takes a literal of exactly four letters plus its closing zero, so a tag of
// another length does not compile.
Blob MakeBlob(const char (&tag)[5], const std::string& payload, uint32_t flags = 0,
              uint32_t version = 1) {
  Blob b;
  b.tag = MakeTag(tag);
  b.version = version;
  b.flags = flags;
  b.payload = Bytes(payload);
  return b;
}

// Writes the lowest byte first, the byte order of the file's numbers, whatever the host's own
// order is. The caller must leave four bytes from at onwards.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
}

// Recomputes the trailer after a test edited the file, so only the edit under test is wrong.
void FixTrailer(std::vector<uint8_t>& f) {
  // The trailer covers all bytes before it and is taken to be the last four, so f must end with
  // its trailer when this is called.
  Put32(f, f.size() - 4, ss::Crc32(f.data(), f.size() - 4));
}

// Parses a file that must be refused and returns the refusal text. A parse that succeeds already
// fails the test here, so callers need only compare the text.
std::string ParseError(const std::vector<uint8_t>& f, const std::vector<uint32_t>* known = nullptr) {
  std::string error;
  std::vector<Blob> blobs;
  EXPECT_FALSE(ss::ParseStateFile(f.data(), f.size(), nullptr, &blobs, &error, known));
  return error;
}

// Owns a fresh folder under /tmp for one test and deletes it with its contents when it goes out of
// scope, also when an ASSERT leaves the test early. If the folder cannot be made, the path stays
// empty and nothing is deleted. Do not copy it: the first copy destroyed would remove the folder
// under the other.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the six X letters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qr_savestate_XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (d) path_ = d;
  }
  ~TempDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }
  // Binds tighter than +, so an expected text can be written as "cannot open: " + dir / "absent"
  // without brackets. With an empty path the result would lie in the root folder, which is why
  // tests assert the path first.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Gives an empty vector when the file cannot be opened, so compare the result with bytes known not
// to be empty.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True for folders as well as files. A stat that fails for any reason counts as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TEST(SavestateCrc, MatchesZlibAndContinuesAcrossRanges) {
  // This is the well-known check value of the CRC-32 that zlib computes.
  EXPECT_EQ(ss::Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(ss::Crc32("", 0), 0u);
  EXPECT_EQ(ss::Crc32("x", 0, 0x12345678u), 0x12345678u);
  const std::string data = "The quick brown fox jumps over the lazy dog, twice over.";
  for (size_t split : {size_t(0), size_t(1), size_t(8), size_t(17), data.size()}) {
    uint32_t a = ss::Crc32(data.data(), split);
    // The third argument is the finished CRC of the bytes before, as with zlib's crc32. The splits
    // at 0 and at the full length make one of the two ranges empty.
    EXPECT_EQ(ss::Crc32(data.data() + split, data.size() - split, a),
              ss::Crc32(data.data(), data.size()))
        << "split at " << split;
  }
}

TEST(SavestateTag, NameStopsAtFirstZeroByte) {
  EXPECT_EQ(ss::TagName(MakeTag("QRCK")), "QRCK");
  // The bytes are Q, 0, R, 0, so the name ends before the R.
  EXPECT_EQ(ss::TagName(uint32_t('Q') | uint32_t('R') << 16), "Q");
  EXPECT_EQ(ss::TagName(0), "");
  // The first letter is the lowest byte, so it is the first byte in the file.
  EXPECT_EQ(MakeTag("QRCK") & 0xFF, uint32_t('Q'));
}

TEST(SavestateFile, EmptyFileIs36BytesAndParsesToNoSections) {
  ss::FileMeta meta;
  meta.boundary = 77;
  std::vector<uint8_t> f = ss::SerializeStateFile(meta, {});
  ASSERT_EQ(f.size(), 36u);
  EXPECT_EQ(std::memcmp(f.data(), "PS2SAVE1", 8), 0);

  ss::FileMeta got;
  // Starts with a blob in the list to show that a successful parse replaces the contents and does
  // not append to them.
  std::vector<Blob> blobs = {MakeBlob("JUNK", "x")};
  std::string error;
  ASSERT_TRUE(ss::ParseStateFile(f.data(), f.size(), &got, &blobs, &error)) << error;
  EXPECT_TRUE(blobs.empty());
  EXPECT_EQ(got.version, 2u);
  EXPECT_EQ(got.boundary, 77u);
}

TEST(SavestateFile, RoundTripKeepsOrderFlagsVersionsAndReservedWords) {
  // The empty payload in the middle, the zero byte at the start of the last one and the high flag
  // bit must all survive. The last string is built with its length, since a plain literal would
  // stop at that zero.
  std::vector<Blob> in = {MakeBlob("QRHD", "head", 1, 1), MakeBlob("RAM0", "", 1, 1),
                          MakeBlob("QRCK", std::string("\0\1\2", 3), 0x80000000u, 7)};
  ss::FileMeta meta;
  meta.version = 3;
  meta.boundary = 0xDEADBEEF;
  std::vector<uint8_t> f = ss::SerializeStateFile(meta, in);
  // That is header and trailer, three section headers, then payloads of 4, 0 and 3 bytes.
  ASSERT_EQ(f.size(), 36u + 3 * 24 + 4 + 0 + 3);
  // Reserved header words are written as zero whatever the meta holds, and handed back as read.
  Put32(f, 24, 0xABCD);
  FixTrailer(f);

  ss::FileMeta got;
  std::vector<Blob> out;
  std::string error;
  ASSERT_TRUE(ss::ParseStateFile(f.data(), f.size(), &got, &out, &error)) << error;
  EXPECT_EQ(got.version, 3u);
  EXPECT_EQ(got.boundary, 0xDEADBEEFu);
  EXPECT_EQ(got.reserved[0], 0u);
  EXPECT_EQ(got.reserved[1], 0xABCDu);
  ASSERT_EQ(out.size(), 3u);
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(out[i].tag, in[i].tag);
    EXPECT_EQ(out[i].version, in[i].version);
    EXPECT_EQ(out[i].flags, in[i].flags);
    EXPECT_EQ(out[i].payload, in[i].payload);
  }
}

TEST(SavestateFile, AReplacedPayloadGivesTheFileOfThatPayload) {
  ss::FileMeta meta;
  meta.version = 4;
  meta.boundary = 77;
  // Two sections share the tag QRMC but differ in length, 32 and 8 bytes, so the replacement has
  // to match on both. The large section in front puts the target far into the file.
  std::vector<Blob> blobs = {MakeBlob("MAIN", std::string(70000, 'm')),
                             MakeBlob("QRMC", std::string(32, '\0')), MakeBlob("TIMR", "tail"),
                             MakeBlob("QRMC", std::string(8, '\0'))};
  std::vector<uint8_t> file = ss::SerializeStateFile(meta, blobs);
  const std::string text(32, 'c');
  const uint8_t* code = reinterpret_cast<const uint8_t*>(text.data());
  ASSERT_TRUE(ss::ReplacePayload(&file, MakeTag("QRMC"), code, text.size()));
  blobs[1] = MakeBlob("QRMC", text);
  // Comparing with a full serialization shows that the section's CRC and the trailer were brought
  // up to date along with the payload.
  EXPECT_EQ(file, ss::SerializeStateFile(meta, blobs));
  // No section of that tag and length: nothing changes.
  const std::vector<uint8_t> before = file;
  EXPECT_FALSE(ss::ReplacePayload(&file, MakeTag("QRMC"), code, 31));
  EXPECT_FALSE(ss::ReplacePayload(&file, MakeTag("NONE"), code, 32));
  EXPECT_EQ(file, before);
}

// A run's first save makes its image in a fresh buffer (its pages asked for large), a later one
// in the buffer it kept: the same bytes either way, and they parse back to the payloads.
TEST(SavestateFile, AnImageMadeAfreshIsTheImageMadeInAKeptBuffer) {
  std::vector<uint8_t> memory(8u << 20);
  // The product is taken before the shift, which gives a pattern that changes along the buffer, so
  // misplaced bytes show up in the comparison.
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i * 2654435761u >> 13);
  std::vector<Blob> blobs = {MakeBlob("QRHD", "head", 1), MakeBlob("RAM0", "", 1),
                             MakeBlob("QRMC", std::string(32, '\0'), 1)};
  // The section lends its bytes while its own payload stays empty. The view points into memory, so
  // memory must stay unchanged in place until the last serialization is done.
  blobs[1].lent = ss::ByteView{memory.data(), memory.size()};
  ss::FileMeta meta;
  meta.boundary = 887;
  std::vector<uint8_t> fresh;
  ASSERT_TRUE(ss::SerializeStateFile(meta, blobs, &fresh));
  // It is longer than the image and filled with 0xEE, so a size left too large or a byte left
  // unwritten makes the comparison fail.
  std::vector<uint8_t> kept(fresh.size() + 4096, 0xEE);  // a larger image before it
  ASSERT_TRUE(ss::SerializeStateFile(meta, blobs, &kept));
  EXPECT_EQ(fresh, kept);
  EXPECT_EQ(fresh, ss::SerializeStateFile(meta, blobs));
  std::vector<Blob> back;
  std::string error;
  ASSERT_TRUE(ss::ParseStateFile(fresh.data(), fresh.size(), nullptr, &back, &error)) << error;
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].payload, memory);
  EXPECT_EQ(back[0].payload, Bytes("head"));
}

TEST(SavestateFile, VersionsOneToFourParseAlike) {
  // The writer puts whatever version the meta holds into the file; it is the reader that refuses 0
  // and 5, the values on either side of its range.
  for (uint32_t v : {1u, 2u, 3u, 4u, 0u, 5u}) {
    ss::FileMeta meta;
    meta.version = v;
    std::vector<uint8_t> f = ss::SerializeStateFile(meta, {MakeBlob("QRCK", "abc")});
    std::vector<Blob> out;
    std::string error;
    bool ok = ss::ParseStateFile(f.data(), f.size(), nullptr, &out, &error);
    if (v >= 1 && v <= 4) {
      EXPECT_TRUE(ok) << v << ": " << error;
      EXPECT_EQ(out.size(), 1u);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, "unsupported version " + std::to_string(v) + " (runtime supports 1..4)");
    }
  }
}

TEST(SavestateFile, FileVersionFollowsTimerAndSoundSections) {
  EXPECT_EQ(ss::FileVersionFor({MakeBlob("QRCK", "")}), 2u);
  EXPECT_EQ(ss::FileVersionFor({MakeBlob("TIMR", "")}), 3u);
  // The higher version wins whatever the order: TIMR comes last here, and its 3 must not replace
  // the 4 that SNDC asks for.
  EXPECT_EQ(ss::FileVersionFor({MakeBlob("SNDC", ""), MakeBlob("TIMR", "")}), 4u);
  EXPECT_EQ(ss::SectionRegistry::FileVersionFor({}), 2u);
}

// Every parse refusal of a damaged file, each from a good file with one change.
TEST(SavestateFile, DamagedFilesAreRefusedWithTheirText) {
  const std::vector<Blob> good = {MakeBlob("QRHD", "head bytes", 1), MakeBlob("QRCK", "clock")};
  const std::vector<uint8_t> base = ss::SerializeStateFile({}, good);
  // That is 66: the file header, the first section's header and its 10 payload bytes. Within a
  // section header the version is at 4, the CRC at 12 and the 64-bit payload length at 16.
  const size_t sec1 = 32 + 24 + 10;  // second section header

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
    std::string text;
  };
  // Sections are checked in file order and the trailer last, so an edit that breaks a section
  // reports its own text even where the trailer is left stale. A changed payload byte is caught by
  // the section's CRC, while changes in a header are caught by the trailer, the one CRC that
  // covers headers.
  const std::vector<Case> cases = {
      {"shorter than a header", [](auto& f) { f.resize(31); }, "truncated: header"},
      {"wrong magic", [](auto& f) { f[7] = '2'; }, "bad magic (not a PS2SAVE1 state file)"},
      {"more sections claimed than held",
       [](auto& f) {
         // Only two sections exist. With the trailer cut off as well, section 2 would begin
         // exactly at the end of the file.
         Put32(f, 12, 5);
         f.resize(f.size() - 4);
       },
       "truncated: section header 2"},
      {"count far above the bytes present", [](auto& f) { Put32(f, 12, 0xFFFFFFFFu); },
       "truncated: section header 2"},
      {"payload longer than the file",
       [&](auto& f) {
         Put32(f, sec1 + 16, 1000);
         FixTrailer(f);
       },
       "truncated: section payload 1"},
      {"payload length one above 64 MiB", [&](auto& f) { Put32(f, sec1 + 16, 67108865); },
       "section payload too large"},
      {"payload length in the high word",
       [&](auto& f) {
         // Low word 0 and high word 1 make a length of 4294967296. A reader that looked at the low
         // word alone would take the payload for empty.
         Put32(f, sec1 + 16, 0);
         Put32(f, sec1 + 20, 1);
       },
       "section payload too large"},
      {"payload byte changed", [](auto& f) { f[32 + 24 + 3] ^= 1; },
       "CRC mismatch in section 'QRHD' (corrupt state file)"},
      {"section header byte changed", [&](auto& f) { f[sec1 + 4] ^= 1; },
       "trailer CRC mismatch (corrupt state file)"},
      {"header boundary changed", [](auto& f) { f[16] ^= 1; },
       "trailer CRC mismatch (corrupt state file)"},
      {"trailer cut short", [](auto& f) { f.resize(f.size() - 1); }, "truncated: trailer"},
      {"trailer changed", [](auto& f) { f.back() ^= 0x80; },
       "trailer CRC mismatch (corrupt state file)"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = base;
    c.edit(f);
    EXPECT_EQ(ParseError(f), c.text) << c.what;
  }
}

TEST(SavestateFile, FailedParseLeavesOutputsUntouched) {
  std::vector<uint8_t> f = ss::SerializeStateFile({}, {MakeBlob("QRCK", "a")});
  // The trailer is checked after the sections have been read, so this is the latest point at which
  // a parse can fail and still must not have touched the outputs.
  f.back() ^= 1;
  ss::FileMeta meta;
  meta.boundary = 1234;
  std::vector<Blob> blobs = {MakeBlob("KEEP", "me")};
  EXPECT_FALSE(ss::ParseStateFile(f.data(), f.size(), &meta, &blobs, nullptr));
  EXPECT_EQ(meta.boundary, 1234u);
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0].tag, MakeTag("KEEP"));
  // Every out-parameter may be absent.
  EXPECT_FALSE(ss::ParseStateFile(f.data(), f.size(), nullptr, nullptr, nullptr));
  EXPECT_FALSE(ss::ParseStateFile(nullptr, 0, nullptr, nullptr, nullptr));
}

TEST(SavestateFile, BytesAfterTheTrailerAreIgnored) {
  std::vector<uint8_t> f = ss::SerializeStateFile({}, {MakeBlob("QRCK", "abc")});
  // The reader finds the trailer by walking the sections and not by counting back from the end, so
  // extra bytes do no harm.
  f.insert(f.end(), {1, 2, 3, 4, 5});
  std::vector<Blob> out;
  std::string error;
  EXPECT_TRUE(ss::ParseStateFile(f.data(), f.size(), nullptr, &out, &error)) << error;
  EXPECT_EQ(out.size(), 1u);
}

TEST(SavestateFile, KnownTagListRefusesOnlyUnknownRequiredSections) {
  const std::vector<uint8_t> f =
      ss::SerializeStateFile({}, {MakeBlob("QRHD", "h", 1), MakeBlob("QRXX", "optional")});
  const std::vector<uint32_t> knows_head = {MakeTag("QRHD")};
  // An empty list is not the same as no list: with nullptr the tags go unchecked, while an empty
  // list makes any required section unknown. QRXX lacks the required flag, so knows_head accepts
  // the file without listing it.
  const std::vector<uint32_t> knows_nothing;
  std::vector<Blob> out;
  std::string error;
  EXPECT_TRUE(ss::ParseStateFile(f.data(), f.size(), nullptr, &out, &error, &knows_head)) << error;
  EXPECT_TRUE(ss::ParseStateFile(f.data(), f.size(), nullptr, &out, &error, nullptr)) << error;
  EXPECT_EQ(ParseError(f, &knows_nothing),
            "unknown REQUIRED section 'QRHD' (state file from a newer build)");
}

TEST(SavestateFile, PayloadLimitIsExactly64MiBAndTheWriterKeepsToIt) {
  // A length of exactly 64 MiB passes the limit (the file then lacks the bytes); one more does not.
  std::vector<uint8_t> f = ss::SerializeStateFile({}, {MakeBlob("RAM0", "", 1)});
  // The length field of section 0 lies at 48. The trailer is left stale, since both refusals come
  // before it is looked at.
  Put32(f, 32 + 16, uint32_t(ss::kMaxPayload));
  EXPECT_EQ(ParseError(f), "truncated: section payload 0");
  Put32(f, 32 + 16, uint32_t(ss::kMaxPayload + 1));
  EXPECT_EQ(ParseError(f), "section payload too large");

  // The writer refuses what the reader would refuse, so no save succeeds that never loads.
  // One 64 MiB + 1 payload, never copied: large allocations are slow on small test machines.
  std::vector<Blob> big(1);
  big[0].tag = MakeTag("RAM0");
  big[0].flags = 1;
  big[0].payload.resize(ss::kMaxPayload + 1);
  // SerializeStateFile has no error text to give; an empty vector is its refusal.
  EXPECT_TRUE(ss::SerializeStateFile({}, big).empty());
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string error;
  EXPECT_FALSE(ss::WriteStateFile(dir / "big.ps2st", {}, big, &error));
  EXPECT_EQ(error, "section 'RAM0' payload too large to save (67108865 bytes, at most 67108864)");
  EXPECT_FALSE(Exists(dir / "big.ps2st"));
  EXPECT_FALSE(Exists(dir / "big.ps2st.tmp"));
}

TEST(SavestateFile, SectionCountIsCappedByWhatTheFileHolds) {
  // Empty sections of one tag: 24 bytes each, so a small file could otherwise hold millions.
  auto many = [](uint32_t n) {
    std::vector<Blob> blobs(n);
    for (Blob& b : blobs) b.tag = MakeTag("QRNW");
    return blobs;
  };
  // At 24 bytes a section this makes a file of 65536 * 24 + 36 = 1572900 bytes, at the limit but
  // still accepted.
  std::vector<uint8_t> f = ss::SerializeStateFile({}, many(ss::kMaxSections));
  ASSERT_FALSE(f.empty());
  std::vector<Blob> out;
  std::string error;
  EXPECT_TRUE(ss::ParseStateFile(f.data(), f.size(), nullptr, &out, &error)) << error;
  EXPECT_EQ(out.size(), size_t(ss::kMaxSections));

  // One more real section is refused; the writer will not make such a file.
  f.insert(f.end() - 4, f.begin() + 32, f.begin() + 56);
  Put32(f, 12, ss::kMaxSections + 1);
  FixTrailer(f);
  EXPECT_EQ(ParseError(f), "too many sections (more than 65536)");
  EXPECT_TRUE(ss::SerializeStateFile({}, many(ss::kMaxSections + 1)).empty());
  // CheckWritable applies the writer's limits without building an image, and it supplies the text
  // that the empty vector cannot.
  EXPECT_FALSE(ss::CheckWritable(many(ss::kMaxSections + 1), &error));
  EXPECT_EQ(error, "too many sections to save (65537, at most 65536)");
}

TEST(SavestateFile, WriteReplacesAtomicallyAndReadsBack) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir / "slot1.ps2st";
  std::string error;
  ss::FileMeta meta;
  meta.boundary = 5;
  ASSERT_TRUE(ss::WriteStateFile(path, meta, {MakeBlob("QRCK", "first")}, &error)) << error;
  meta.boundary = 6;
  // The second write goes over an existing file, so reading back "second" and boundary 6 shows
  // that the new file took the old one's place.
  ASSERT_TRUE(ss::WriteStateFile(path, meta, {MakeBlob("QRCK", "second")}, &error)) << error;
  EXPECT_FALSE(Exists(path + ".tmp"));

  ss::FileMeta got;
  std::vector<Blob> out;
  ASSERT_TRUE(ss::ReadStateFile(path, &got, &out, &error)) << error;
  EXPECT_EQ(got.boundary, 6u);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].payload, Bytes("second"));
  EXPECT_EQ(ReadAll(path), ss::SerializeStateFile(meta, {MakeBlob("QRCK", "second")}));
}

TEST(SavestateFile, ReadOfALargeFileCrossesChunkBoundaries) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  Blob b = MakeBlob("RAM0", "");
  // The whole file comes to 196685 bytes, 77 past three blocks of 65536, so the last block read is
  // a partial one.
  b.payload.resize(3 * 65536 + 17);
  for (size_t i = 0; i < b.payload.size(); ++i) b.payload[i] = uint8_t(i * 7);
  std::string error;
  ASSERT_TRUE(ss::WriteStateFile(dir / "s", {}, {b}, &error)) << error;
  std::vector<Blob> out;
  ASSERT_TRUE(ss::ReadStateFile(dir / "s", nullptr, &out, &error)) << error;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].payload, b.payload);
}

TEST(SavestateFile, FailedWritesLeaveNoTemporaryAndTheOldFile) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string error;

  // The temporary cannot be made: its folder is missing.
  const std::string missing = dir / "no/such/slot.ps2st";
  EXPECT_FALSE(ss::WriteStateFile(missing, {}, {}, &error));
  // The text names the .tmp path, because the data goes to a temporary beside the target first and
  // the target is touched only by the rename.
  EXPECT_EQ(error, "cannot open for write: " + missing + ".tmp");

  // The rename fails: the path is a folder that is not empty.
  const std::string target = dir / "taken";
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  { std::ofstream(target + "/keep") << "old"; }
  EXPECT_FALSE(ss::WriteStateFile(target, {}, {MakeBlob("QRCK", "x")}, &error));
  // rfind with position 0 tests whether the text starts with this prefix. What stands between the
  // brackets is left open, and only the closing bracket is checked.
  EXPECT_EQ(error.rfind("rename failed: " + target + ".tmp -> " + target + " (", 0), 0u) << error;
  EXPECT_EQ(error.back(), ')');
  // By the time the rename fails the temporary has been written, so the writer has to remove it
  // itself.
  EXPECT_FALSE(Exists(target + ".tmp"));
  EXPECT_TRUE(Exists(target + "/keep"));
}

TEST(SavestateFile, ReadRefusesWhatItCannotOpenOrRead) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string error;
  EXPECT_FALSE(ss::ReadStateFile(dir / "absent", nullptr, nullptr, &error));
  EXPECT_EQ(error, "cannot open: " + dir / "absent");
  // A folder or a FIFO is refused at the open, and says why.
  EXPECT_FALSE(ss::ReadStateFile(dir.path(), nullptr, nullptr, &error));
  EXPECT_EQ(error, "cannot open: " + dir.path() + " (not a regular file)");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
  // here instead of returning an error.
  EXPECT_FALSE(ss::ReadStateFile(dir / "fifo", nullptr, nullptr, &error));
  EXPECT_EQ(error, "cannot open: " + dir / "fifo" + " (not a regular file)");
  { std::ofstream(dir / "text") << "hello"; }
  EXPECT_FALSE(ss::ReadStateFile(dir / "text", nullptr, nullptr, &error));
  EXPECT_EQ(error, "truncated: header");
}

// Returns the command to run python3, leaving the shell to search the PATH when the fixed location
// is not executable.
std::string Python() {
  // The system interpreter starts far faster than a version-manager shim in front of it.
  if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";
}

// python3's struct and zlib check a file of our writer and build one for our reader.
TEST(SavestateFile, AgreesWithAnIndependentPythonWriterAndChecker) {
  const std::string python = Python();
  // Stops with a clear message when the modules are missing; otherwise the later popen would fail
  // with a puzzling empty line.
  ASSERT_EQ(std::system((python + " -c 'import zlib, struct' >/dev/null 2>&1").c_str()), 0)
      << "python3 with zlib is required (tools/setup.sh installs it)";
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string script = dir / "ps2save.py";
  {
    // The inner scope closes the stream, so the script is completely on disk before python reads
    // it.
    std::ofstream py(script);
    // The script reads its first argument and writes its second. The "<" formats have no padding,
    // so "<4sIIIQ" is exactly the 24-byte section header, and a failed assert ends python with a
    // non-zero status.
    py << R"PY(import struct, sys, zlib
ours, theirs = sys.argv[1], sys.argv[2]
b = open(ours, "rb").read()
assert b[:8] == b"PS2SAVE1"
ver, count, boundary = struct.unpack_from("<III", b, 8)
at, out = 32, []
for _ in range(count):
    tag, sver, flags, crc, n = struct.unpack_from("<4sIIIQ", b, at)
    data = b[at + 24:at + 24 + n]
    assert zlib.crc32(data) == crc
    out.append("%s:%d:%d:%d" % (tag.decode(), sver, flags, n))
    at += 24 + n
assert struct.unpack_from("<I", b, at)[0] == zlib.crc32(b[:at])
print(ver, boundary, ",".join(out))
secs = [(b"QRHD", 1, 1, b"head-payload"), (b"QRZZ", 9, 0, bytes(range(256)) * 3), (b"QRE\0", 1, 0, b"")]
body = b"PS2SAVE1" + struct.pack("<III", 4, len(secs), 4242) + bytes(12)
for tag, ver, flags, data in secs:
    body += tag + struct.pack("<IIIQ", ver, flags, zlib.crc32(data), len(data)) + data
open(theirs, "wb").write(body + struct.pack("<I", zlib.crc32(body)))
)PY";
  }
  const std::string ours = dir / "ours.ps2st";
  const std::string theirs = dir / "theirs.ps2st";
  ss::FileMeta m;
  m.boundary = 99;
  std::string error;
  ASSERT_TRUE(ss::WriteStateFile(ours, m, {MakeBlob("QRHD", "abc", 1), MakeBlob("QRCK", "")}, &error));
  FILE* p = popen((python + " " + script + " " + ours + " " + theirs).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  // Closes the pipe before the ASSERT on got can leave the test. A status other than 0 means that
  // one of the script's checks failed.
  EXPECT_EQ(pclose(p), 0);
  ASSERT_TRUE(got);
  // The default file version 2 and boundary 99, then tag, section version, flags and payload
  // length for each section.
  EXPECT_STREQ(line, "2 99 QRHD:1:1:3,QRCK:1:0:0\n");

  ss::FileMeta meta;
  std::vector<Blob> out;
  ASSERT_TRUE(ss::ReadStateFile(theirs, &meta, &out, &error)) << error;
  // The version comes from the file's header alone: the script writes 4 although it adds neither a
  // TIMR nor an SNDC section.
  EXPECT_EQ(meta.version, 4u);
  EXPECT_EQ(meta.boundary, 4242u);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].flags, 1u);
  EXPECT_EQ(ss::TagName(out[1].tag), "QRZZ");
  EXPECT_EQ(out[1].version, 9u);
  EXPECT_EQ(out[1].payload.size(), 768u);
  // The payload repeats 0..255 three times, so byte 300 is 300 - 256 = 44.
  EXPECT_EQ(out[1].payload[300], 44u);
  EXPECT_EQ(ss::TagName(out[2].tag), "QRE");
}

}  // namespace
