// BPS patches: an independent writer in python3 (from the published format) makes the patches and
// the targets they must give; a hand-written vector pins the relative offset encoding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modtool/formats/digests.h"
#include "modtool/formats/patch_header.h"
#include "tests/fixtures/required_tools.h"
#include "tests/modtool/formats/patch_test_util.h"

namespace {

using namespace patchtest;
using qr::modimport::PatchFormat;
using qr::modimport::PatchHeader;

// Reads a JSON list of jobs, each the source image, the actions and optional overrides, and
// writes each job's patch and the target its actions make. Actions: ["sr", n] source read,
// ["tr", hex] target read, ["sc", offset, n] source copy from an absolute offset,
// ["tc", offset, n] target copy from an absolute offset, ["raw", hex] bytes put into the action
// stream as they are.
constexpr const char* kBpsWriter = R"PY(
import json, sys, zlib
def num(n):
    out = bytearray()
    while True:
        x = n & 0x7F
        n >>= 7
        if n == 0:
            out.append(0x80 | x)
            return bytes(out)
        out.append(x)
        n -= 1

def rel(step):
    return num((abs(step) << 1) | (1 if step < 0 else 0))

def make(job):
  src = open(job["image"], "rb").read()
  tgt = bytearray()
  acts = bytearray()
  so = 0
  to = 0
  for a in job["actions"]:
      kind = a[0]
      if kind == "sr":
          n = a[1]
          acts += num(((n - 1) << 2) | 0)
          tgt += src[len(tgt):len(tgt) + n]
      elif kind == "tr":
          data = bytes.fromhex(a[1])
          acts += num(((len(data) - 1) << 2) | 1) + data
          tgt += data
      elif kind == "sc":
          off, n = a[1], a[2]
          acts += num(((n - 1) << 2) | 2) + rel(off - so)
          tgt += src[off:off + n]
          so = off + n
      elif kind == "tc":
          off, n = a[1], a[2]
          acts += num(((n - 1) << 2) | 3) + rel(off - to)
          # The copy reads bytes it has just written, so it repeats the last len(tgt)-off bytes.
          period = bytes(tgt[off:len(tgt)])
          tgt += (period * (n // len(period) + 1))[:n]
          to = off + n
      elif kind == "raw":
          acts += bytes.fromhex(a[1])

  meta = bytes.fromhex(job.get("metadata", ""))
  patch = bytearray(b"BPS1")
  patch += num(job.get("source_size", len(src))) + num(job.get("target_size", len(tgt)))
  patch += num(len(meta)) + meta + acts
  patch += job.get("source_crc", zlib.crc32(src)).to_bytes(4, "little")
  patch += job.get("target_crc", zlib.crc32(tgt)).to_bytes(4, "little")
  patch += zlib.crc32(patch).to_bytes(4, "little")
  open(job["patch"], "wb").write(patch)
  open(job["patch"] + ".target", "wb").write(tgt)

for job in json.load(open(sys.argv[1])):
    make(job)
)PY";

// The jobs spell this size out as 4718592 and build on it: 4718587 is five bytes before its end,
// and 9961469 is 4718592 + 5242880 - 3. A change here has to be carried into them.
constexpr uint64_t kImageSize = (4u << 20) + (512u << 10);  // more than one 4 MiB block

// Raw actions: A = ((n - 1) << 2) | command as one byte 0x80 | A, then for copies the offset
// number D = (|step| << 1) | negative.
const NamedJob kJobs[] = {
    {"every_action", R"("actions": [["sr", 1000], ["tr", "68656c6c6f"], ["sc", 5000, 300],
        ["sc", 5297, 10], ["tc", 1314, 10], ["sc", 99000, 1000], ["tc", 0, 2000], ["sc", 0, 64],
        ["sr", 100], ["tc", 2000, 3]], "metadata": "3c6d6f643e")"},
    // The whole image, a copy at a distance of 4.5 MiB (read back from the file), then 5 MiB at
    // a distance of 3 (a repeated pattern across several output blocks).
    {"long_copies",
     R"("actions": [["sr", 4718592], ["tc", 0, 5242880], ["tc", 9961469, 5242880]])"},
    {"last_byte", R"("actions": [["tr", "6162"], ["tc", 1, 10]])"},
    {"no_actions", R"("actions": [])"},
    {"hello", R"("actions": [["sr", 1000], ["tr", "68656c6c6f"]])"},
    {"short_after_block", R"("actions": [["sr", 4195304]], "target_size": 4195305)"},
    {"SourceSize", R"("actions": [["sr", 10]], "source_size": 99999)"},
    {"SourceCrc", R"("actions": [["sr", 10]], "source_crc": 1234)"},
    {"TargetCrc", R"("actions": [["sr", 10]], "target_crc": 1234)"},
    {"FewerBytes", R"("actions": [["sr", 10]], "target_size": 11)"},
    {"PastTarget", R"("actions": [["sr", 10]], "target_size": 9)"},
    {"ReadPastSource", R"("actions": [["sr", 4718592], ["sr", 10]], "target_size": 4718602)"},
    // 20 bytes to read, 2 stored
    {"TargetReadPastEnd", R"("actions": [["raw", "cd6162"]], "target_size": 20)"},
    {"SourceCopyBelowZero", R"("actions": [["raw", "8283"]], "target_size": 1)"},
    {"SourceCopyPastEnd",
     R"("actions": [["sc", 4718587, 5], ["raw", "9e80"]], "target_size": 13)"},
    {"TargetCopyAhead", R"("actions": [["raw", "8380"]], "target_size": 1)"},
    {"TargetCopyBelowZero", R"("actions": [["sr", 4], ["raw", "8383"]], "target_size": 5)"},
    {"TargetCopyAtItsEnd", R"("actions": [["sr", 4], ["raw", "8388"]], "target_size": 5)"},
    {"UnendedAction", R"("actions": [["raw", "01010101010101010101"]], "target_size": 1)"},
    {"OverflowingAction", R"("actions": [["raw", "7f7f7f7f7f7f7f7f7fff"]], "target_size": 1)"},
    {"OverflowingOffset",
     R"("actions": [["sr", 1], ["raw", "827f7f7f7f7f7f7f7f7fff"]], "target_size": 2)"},
};

// The random image and the job table are made once for the suite, while gtest builds a new object
// for each test, so out and header start afresh each time.
class BpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaving early keeps table_ null; SetUp asks for python3 before it looks at the pointer, so a
    // machine without it meets the tool check first.
    if (Python3().empty()) return;
    source_ = new Bytes(RandomBytes(kImageSize, 11));
    table_ = new JobTable(kBpsWriter, kJobs, std::size(kJobs), *source_);
  }
  static void TearDownTestSuite() {
    delete table_;
    delete source_;
    table_ = nullptr;
    source_ = nullptr;
  }
  void SetUp() override {
    QR_REQUIRE_TOOLS("python3");
    // A fatal failure in SetUp makes gtest skip the test body, so the tests and helpers can use
    // table_ without checking it.
    ASSERT_NE(table_, nullptr);
  }
  static bool Need(const std::vector<std::string>& names) { return table_->Need(names); }

  // Returns the error text, empty on success, and fills header on the way. The qualified call
  // inside is needed because this member hides patchtest's function of the same name.
  std::string Apply(const std::string& name, const qr::modimport::PatchProgress& progress = {}) {
    return patchtest::Apply(PatchFormat::kBps, table_->Patch(name), table_->Image(),
                            out / "out.bin", &header, progress);
  }
  Bytes Expected(const std::string& name) const { return table_->Expected(name); }
  Bytes Output() const { return ReadFile(out / "out.bin"); }

  static JobTable* table_;
  static Bytes* source_;
  TempDir out;
  PatchHeader header;
};

JobTable* BpsTest::table_ = nullptr;
Bytes* BpsTest::source_ = nullptr;

// The actions make 4492 bytes. The second source copy starts at 5297 when the first ended at 5300,
// so its step is -3. The target copy from 1314 starts at the last of 1315 bytes and repeats it ten
// times. The later source read starts at source offset 4389, the number of bytes made so far,
// whatever the copies did to their own positions.
TEST_F(BpsTest, EveryActionRebuildsTheTarget) {
  ASSERT_TRUE(Need({"every_action"}));
  ASSERT_EQ(Apply("every_action"), "");
  const Bytes want = Expected("every_action");
  EXPECT_TRUE(Output() == want);
  EXPECT_EQ(header.format_name, "BPS");
  EXPECT_EQ(header.description, "<mod>");
  EXPECT_EQ(header.source_size, kImageSize);
  EXPECT_EQ(header.target_size, want.size());
  EXPECT_TRUE(header.has_crcs);
  EXPECT_EQ(header.source_crc, qr::modimport::Crc32Update(0, source_->data(), source_->size()));
  EXPECT_EQ(header.target_crc, qr::modimport::Crc32Update(0, want.data(), want.size()));
}

// The first copy is longer than its distance (5242880 against 4718592), so its end reads bytes
// that it wrote itself. The second repeats three bytes, and 4 MiB is not a multiple of 3, so the
// pattern's phase has to carry over from block to block.
TEST_F(BpsTest, LongOverlappingTargetCopiesCrossOutputBlocks) {
  ASSERT_TRUE(Need({"long_copies"}));
  std::vector<double> reports;
  ASSERT_EQ(Apply("long_copies",
                  [&](double f) {
                    reports.push_back(f);
                    return true;
                  }),
            "");
  EXPECT_TRUE(Output() == Expected("long_copies"));
  ASSERT_FALSE(reports.empty());
  // Progress may stand still but not go back. The first report has to fall in the image check,
  // which takes the share up to 0.3, and the last one after it.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i], reports[i - 1]);
  EXPECT_LE(reports.front(), 0.3);
  EXPECT_GT(reports.back(), 0.3);
}

// Only one byte exists from offset 1 on when the copy starts; the other nine it reads are bytes it
// has just written. The wanted text is spelled out here, so the python3 writer's own handling of
// overlap does not decide the result.
TEST_F(BpsTest, TargetCopyOfTheLastByteRepeatsIt) {
  ASSERT_TRUE(Need({"last_byte"}));
  ASSERT_EQ(Apply("last_byte"), "");
  const std::string want = "ab" + std::string(10, 'b');
  EXPECT_EQ(Output(), Bytes(want.begin(), want.end()));
}

// A target of zero bytes still has to leave a file. The CRC-32 of no bytes is 0, so the 0 here is
// a real checksum.
TEST_F(BpsTest, NoActionsMakeAnEmptyFile) {
  ASSERT_TRUE(Need({"no_actions"}));
  ASSERT_EQ(Apply("no_actions"), "");
  EXPECT_TRUE(Exists(out / "out.bin"));
  EXPECT_TRUE(Output().empty());
  EXPECT_EQ(header.target_crc, 0u);
}

TEST_F(BpsTest, CorruptActionFailsItsOwnChecksumBeforeTheImage) {
  ASSERT_TRUE(Need({"hello"}));
  Bytes p = ReadFile(table_->Patch("hello"));
  // The patch ends in three 4-byte checksums, so the five stored letters sit at size - 17 to size
  // - 13, and this is the fourth.
  p[p.size() - 14] ^= 0x20;  // a byte of the stored "hello"
  WriteFile(out / "bad.bps", p);
  // The image path names no file, so getting the checksum message shows that the patch is verified
  // before the image is needed.
  EXPECT_EQ(patchtest::Apply(PatchFormat::kBps, out / "bad.bps", out / "no-such-image",
                             out / "out.bin"),
            "the BPS patch is damaged (its checksum does not match)");
  EXPECT_FALSE(Exists(out / "out.bin"));
}

// The writer computes the patch's closing checksum after the overrides and raw bytes are in, so
// these patches pass that check and reach the one they are meant for. In TargetReadPastEnd, the
// action byte cd is 0x80 | 77, and 77 is (19 << 2) | 1, a read of 20 bytes.
TEST_F(BpsTest, Refusals) {
  // As an offset, 83 is the number 3, a step of -1, and 80 is a step of 0. SourceCopyPastEnd
  // stands at 4718592 after its first copy, so a step of 0 starts just past the image. In
  // TargetCopyAtItsEnd, 88 is a step of 4 with four bytes made: the first byte not yet written is
  // already refused.
  ExpectErrors(*table_, {
      {"SourceSize",
       "this BPS patch was made for a disc image of 99999 bytes; yours has 4718592: it is for a "
       "different disc"},
      {"SourceCrc",
       "this BPS patch was made for a different disc image than yours (its checksum of the image "
       "differs)"},
      {"TargetCrc", "the patched image does not check out (its checksum differs from the patch's)"},
      {"FewerBytes", "the BPS patch is damaged (it makes fewer bytes than it says)"},
      {"PastTarget", "the BPS patch is damaged (an action past the image it makes)"},
      {"ReadPastSource", "the BPS patch is damaged (a read past the source)"},
      {"TargetReadPastEnd", "the BPS patch is damaged (a read past its end)"},
      {"SourceCopyBelowZero", "the BPS patch is damaged (a copy past the source)"},
      {"SourceCopyPastEnd", "the BPS patch is damaged (a copy past the source)"},
      {"TargetCopyAhead", "the BPS patch is damaged (a copy from ahead of itself)"},
      {"TargetCopyBelowZero", "the BPS patch is damaged (a copy from ahead of itself)"},
      {"TargetCopyAtItsEnd", "the BPS patch is damaged (a copy from ahead of itself)"},
      {"UnendedAction", "the BPS patch is damaged (an action)"},
      {"OverflowingAction", "the BPS patch is damaged (an action)"},
      {"OverflowingOffset", "the BPS patch is damaged (an offset)"},
  }, [&](const char* name) { return Apply(name); });
}

// 4195304 bytes are one 4 MiB block and 1000 more, one short of the declared size. The full block
// is in the file when the shortfall is found and the 1000 bytes are not, so success must be judged
// by the returned text, not by the file being there.
TEST_F(BpsTest, FailedApplyKeepsOnlyFullBlocks) {
  ASSERT_TRUE(Need({"short_after_block"}));
  EXPECT_EQ(Apply("short_after_block"),
            "the BPS patch is damaged (it makes fewer bytes than it says)");
  EXPECT_EQ(Output().size(), 4u << 20);
}

TEST_F(BpsTest, StopDuringTheImageCheckMakesNoOutput) {
  ASSERT_TRUE(Need({"last_byte"}));
  // Refusing reports up to 0.3 stops the work in the image check, before out.bin is made. This
  // call has to come before the second, which leaves out.bin behind.
  EXPECT_EQ(Apply("last_byte", [](double f) { return f > 0.3; }), "stopped");
  EXPECT_FALSE(Exists(out / "out.bin"));
  EXPECT_EQ(Apply("last_byte", [&](double f) { return f <= 0.3; }), "stopped");
  EXPECT_TRUE(Exists(out / "out.bin"));
}

// Source copies of +3 and -3 are the offset numbers 6 and 7.
TEST(BpsVector, RelativeSourceCopies) {
  TempDir dir;
  const std::string src = "0123456789";
  WriteFile(dir / "src", Bytes(src.begin(), src.end()));
  const std::string want = "3456789789";
  // Numbers below 128 take one byte, with the top bit as the end mark: source size 10, target size
  // 10 and a metadata length of 0.
  Bytes p = {'B', 'P', 'S', '1', 0x80 | 10, 0x80 | 10, 0x80};
  // Seven bytes from offset 3 give 3456789 and leave the position at 10; a step of -3 then starts
  // at 7 and gives 789. Steps count from the end of the previous copy: counted from its start, the
  // second copy would give 012.
  p.insert(p.end(), {0x80 | ((6 << 2) | 2), 0x80 | 6, 0x80 | ((2 << 2) | 2), 0x80 | 7});
  PutLe(p, qr::modimport::Crc32Update(0, src.data(), src.size()), 4);
  PutLe(p, qr::modimport::Crc32Update(0, want.data(), want.size()), 4);
  // Comes last because it covers every byte before it, the two other checksums included.
  PutLe(p, qr::modimport::Crc32Update(0, p.data(), p.size()), 4);
  WriteFile(dir / "p", p);
  ASSERT_EQ(Apply(PatchFormat::kBps, dir / "p", dir / "src", dir / "out"), "");
  EXPECT_EQ(ReadFile(dir / "out"), Bytes(want.begin(), want.end()));
}

}  // namespace
