// PPF 1.0, 2.0 and 3.0: an independent writer in python3 (from the published formats) makes the
// patches and the images they must give; the checks of the image and the record bounds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modtool/formats/patch_header.h"
#include "tests/fixtures/required_tools.h"
#include "tests/modtool/formats/patch_test_util.h"

namespace {

using namespace patchtest;
using qr::modimport::PatchFormat;
using qr::modimport::PatchHeader;

// Reads a JSON list of jobs and writes each job's patch and, unless "no_target", the image its
// records make. A record is [offset, data hex]; "raw" is hex put after the records, before the
// FILE_ID.DIZ trailer that "diz" adds.
constexpr const char* kPpfWriter = R"PY(
import json, sys

def block(img, job, default_at):
    at = job.get("block_from", default_at)
    b = bytearray(img[at:at + 1024].ljust(1024, b"\0"))
    if job.get("corrupt_validation"):
        b[100] ^= 0xFF
    return bytes(b)

def make(job):
    img = open(job["image"], "rb").read()
    v = job["version"]
    if "description_hex" in job:
        desc = bytes.fromhex(job["description_hex"])
    else:
        desc = job.get("description", "").encode().ljust(50, b" ")
    undo = v == 3 and job.get("undo", False)
    out = bytearray()
    if v == 1:
        out += b"PPF10\x00" + desc
    elif v == 2:
        out += b"PPF20\x01" + desc + job.get("declared_size", len(img)).to_bytes(4, "little")
        out += block(img, job, 0x9320)
    else:
        kind = job.get("image_type", 0)
        valid = job.get("validation", False)
        out += b"PPF30\x02" + desc + bytes([kind, 1 if valid else 0, 1 if undo else 0, 0])
        if valid:
            out += block(img, job, 0x9320 if kind == 0 else 0x80A0)
    tgt = bytearray(img)
    for off, hexdata in job.get("records", []):
        data = bytes.fromhex(hexdata)
        out += off.to_bytes(8 if v == 3 else 4, "little") + bytes([len(data)]) + data
        if undo:
            out += img[off:off + len(data)].ljust(len(data), b"\0")
        if data and not job.get("no_target"):
            if off + len(data) > len(tgt):
                tgt += bytes(off + len(data) - len(tgt))
            tgt[off:off + len(data)] = data
    out += bytes.fromhex(job.get("raw", ""))
    if "diz" in job:
        d = job["diz"].encode()
        out += b"@BEGIN_FILE_ID.DIZ" + d + b"@END_FILE_ID.DIZ"
        out += len(d).to_bytes(4 if v == 2 else 2, "little")
    open(job["patch"], "wb").write(out)
    if not job.get("no_target"):
        open(job["patch"] + ".target", "wb").write(tgt)

for job in json.load(open(sys.argv[1])):
    make(job)
)PY";

// The image size also appears as plain numbers in the job table and in the expected texts: 65530
// is six bytes before its end, 65537 is a wrong declared size, and 67174400 is kLimit (65536 +
// 67108864). Change it and those literals must change with it.
constexpr uint64_t kImageSize = 65536;
constexpr uint64_t kLimit = kImageSize + (64u << 20);  // records may end this far at most

// In v1 the record at 65530 holds 8 bytes and so ends at 65538, two past the image, and the one at
// 70000 leaves a gap. 37664 is 0x9320, so v3_gi_bin_block carries the block of the wrong place for
// its image type. Jobs that put data far out say no_target; without it the writer would build and
// save an image of that size.
const NamedJob kJobs[] = {
    {"v1", R"("version": 1, "description": "Blue hair",
        "records": [[0, "0102"], [1000, "ff"], [65530, "aabbccddeeff0011"], [70000, "77"]])"},
    {"v2", R"("version": 2, "description": "Two", "diz": "a mod by someone",
        "records": [[5, "0506"], [40000, "4040"]])"},
    {"v3_bin_undo", R"("version": 3, "validation": true, "undo": true,
        "records": [[10, "0a0b0c"], [38000, "ff"]])"},
    {"v3_gi", R"("version": 3, "image_type": 1, "validation": true, "records": [[3, "33"]],
        "diz": "x")"},
    {"v3_gi_bin_block", R"("version": 3, "image_type": 1, "validation": true,
        "block_from": 37664)"},
    {"v3_plain", R"("version": 3, "records": [[4294967296, "01"]], "no_target": true)"},
    {"zero_length", R"("version": 1, "records": [[10, ""], [20, "aa"], [67174400, ""]])"},
    {"zero_length_far", R"("version": 1, "records": [[67174401, ""]], "no_target": true)"},
    {"at_limit", R"("version": 3, "records": [[67174399, "5a"]], "no_target": true)"},
    {"past_limit", R"("version": 3, "records": [[67174399, "5a5a"]], "no_target": true)"},
    {"wrapping", R"("version": 3, "records": [[18446744073709551615, "0102"]], "no_target": true)"},
    {"no_records", R"("version": 2)"},
    {"cut_length", R"("version": 1, "records": [[1, "01"]], "raw": "0a00000005")"},
    {"cut_header", R"("version": 1, "raw": "0a00")"},
    {"cut_undo", R"("version": 3, "undo": true, "raw": "0a00000000000000020102aa")"},
    {"v2_size", R"("version": 2, "declared_size": 65537)"},
    {"v2_no_size_bad_block", R"("version": 2, "declared_size": 0, "corrupt_validation": true)"},
    {"v2_no_size", R"("version": 2, "declared_size": 0)"},
    {"bad_trailer", R"("version": 3, "raw": "2e44495affff")"},
};

// The job table belongs to the whole suite, so the image is written once and a patch that two
// tests ask for is made once. The output folder and the header belong to one test, as gtest builds
// a new fixture object for each.
class PpfTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without python3 the table stays null. SetUp asks for the tool before it asserts the table,
    // so a missing tool is not mistaken for a failed setup.
    if (Python3().empty()) return;
    // The fixed seed gives the same image on each run. SourceChecks takes another seed to get an
    // image of the same size with other bytes.
    table_ = new JobTable(kPpfWriter, kJobs, std::size(kJobs), RandomBytes(kImageSize, 21));
  }
  static void TearDownTestSuite() {
    // Deleting null does nothing, so this also holds when no table was made.
    delete table_;
    table_ = nullptr;
  }
  void SetUp() override {
    QR_REQUIRE_TOOLS("python3");
    ASSERT_NE(table_, nullptr);
  }
  // Uses table_ without a null check, so it may be called only once SetUp has passed.
  static bool Need(const std::vector<std::string>& names) { return table_->Need(names); }

  std::string image() const { return table_->Image(); }
  std::string patch(const std::string& name) const { return table_->Patch(name); }
  std::string Apply(const std::string& name, const qr::modimport::PatchProgress& progress = {}) {
    // The next Apply of the same test writes to the same out.bin and header, so look at both
    // before applying another patch.
    return patchtest::Apply(PatchFormat::kPpf, patch(name), image(), out / "out.bin", &header,
                            progress);
  }
  std::string Check(const std::string& name, const std::string& image_path) {
    // A local header keeps these checks from touching the fixture's header, which holds the result
    // of the last Apply.
    PatchHeader h;
    std::string error;
    if (!qr::modimport::ReadPatchHeader(PatchFormat::kPpf, patch(name), &h, &error)) return error;
    if (!qr::modimport::CheckPatchSource(h, patch(name), image_path, &error)) return error;
    return "";
  }
  Bytes Output() const { return ReadFile(out / "out.bin"); }

  static JobTable* table_;
  TempDir out;
  PatchHeader header;
};

JobTable* PpfTest::table_ = nullptr;

TEST_F(PpfTest, EveryVersionRebuildsTheImage) {
  struct Case {
    const char* name;
    const char* format_name;
    const char* description;
    uint64_t records;
    bool validation;
  };
  const Case cases[] = {
      {"v1", "PPF 1.0", "Blue hair", 4, false},
      {"v2", "PPF 2.0", "Two", 2, true},
      {"v3_bin_undo", "PPF 3.0", "", 2, true},
      {"v3_gi", "PPF 3.0", "", 1, true},
      {"no_records", "PPF 2.0", "", 0, true},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.name);
  ASSERT_TRUE(Need(names));
  // One header goes through five patches in a row. v3_bin_undo comes after v2 and must show an
  // empty description, not "Two", so the loop also proves that nothing stays behind from the patch
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Check(c.name, image()), "");
    ASSERT_EQ(Apply(c.name), "");
    const Bytes want = table_->Expected(c.name);
    EXPECT_TRUE(Output() == want);
    EXPECT_EQ(header.format_name, c.format_name);
    // The writer pads the description with spaces to 50 bytes. The padding must not show up here,
    // and a field of spaces alone must read as empty.
    EXPECT_EQ(header.description, c.description);
    EXPECT_EQ(header.applied_count, c.records);
    EXPECT_EQ(header.target_size, want.size());
    EXPECT_EQ(header.has_validation, c.validation);
  }
}

TEST_F(PpfTest, RecordPastTheEndLeavesZeros) {
  ASSERT_TRUE(Need({"v1"}));
  ASSERT_EQ(Apply("v1"), "");
  const Bytes got = Output();
  // The last record is one byte at 70000, which makes 70001 bytes. The record before it covers
  // 65530 to 65537, so the gap starts at 65538.
  ASSERT_EQ(got.size(), 70001u);
  EXPECT_EQ(got[70000], 0x77);
  for (size_t i = 65538; i < 70000; ++i) ASSERT_EQ(got[i], 0) << i;  // after the record at 65530
}

TEST_F(PpfTest, ZeroLengthRecordsAreCountedAndBounded) {
  // The last record of zero_length sits at 67174400, exactly kLimit, and passes. The one in
  // zero_length_far sits a byte further and is refused, although it would write nothing.
  ASSERT_TRUE(Need({"zero_length", "zero_length_far"}));
  ASSERT_EQ(Apply("zero_length"), "");
  EXPECT_EQ(header.applied_count, 3u);
  EXPECT_TRUE(Output() == table_->Expected("zero_length"));
  EXPECT_EQ(header.target_size, kImageSize);  // a record of length 0 writes nothing
  EXPECT_EQ(Apply("zero_length_far"),
            "this PPF patch writes far past the end of your disc image: it is for a different "
            "disc");
}

TEST_F(PpfTest, BoundOf64MiBPastTheImage) {
  // at_limit writes one byte at 67174399 and ends exactly on kLimit; past_limit ends one byte
  // later. wrapping starts at 2^64 - 1, where offset plus length overflows to 1 and would look
  // small to a plain sum. v3_plain starts at 2^32, which would turn into 0 if the offset were cut
  // to 32 bits.
  ASSERT_TRUE(Need({"at_limit", "past_limit", "wrapping", "v3_plain"}));
  ASSERT_EQ(Apply("at_limit"), "");
  EXPECT_EQ(header.target_size, kLimit);
  {
    // Reads the last byte alone instead of loading an output of more than 64 MiB.
    qr::modimport::io::File f;
    ASSERT_TRUE(f.OpenRead(out / "out.bin"));
    uint8_t last = 0;
    ASSERT_TRUE(f.ReadAt(kLimit - 1, &last, 1));
    EXPECT_EQ(last, 0x5A);
  }
  const char* far = "this PPF patch writes far past the end of your disc image: it is for a "
                    "different disc";
  EXPECT_EQ(Apply("past_limit"), far);
  EXPECT_EQ(Apply("wrapping"), far);
  EXPECT_EQ(Apply("v3_plain"), far);
}

TEST_F(PpfTest, DamagedPatches) {
  // The raw bytes of cut_length give offset 10 and length 5 and then stop. cut_header stops inside
  // the offset, and cut_undo has both data bytes but just one of the two undo bytes.
  ExpectErrors(*table_, {
      {"cut_length", "the PPF patch is damaged (a record is cut short)"},
      {"cut_header", "the PPF patch is damaged (a record is cut short)"},
      {"cut_undo", "the PPF patch is damaged (a record is cut short)"},
      {"bad_trailer", "the PPF patch is damaged (its description trailer)"},
  }, [&](const char* name) { return Apply(name); });
}

TEST_F(PpfTest, SourceChecks) {
  const std::string other = out / "other.bin";
  WriteFile(other, RandomBytes(kImageSize, 22));
  const std::string tiny = out / "tiny.bin";
  // Ten bytes end long before 0x9320, so a block taken from there cannot match this image.
  WriteFile(tiny, Bytes(10, 0));
  const char* different =
      "this PPF patch was made for a different disc image than yours (its check of the image "
      "fails)";
  struct Case {
    const char* name;
    std::string image;
    std::string error;
  };
  // v2 on the tiny image would fail both checks, and the text about the size must win. v2_size
  // carries the right block, so the size alone refuses it. A declared size of 0 skips the size
  // check and leaves the decision to the block.
  const Case cases[] = {
      {"v2", other, different},
      {"v2", tiny,
       "this PPF patch was made for a disc image of 65536 bytes; yours has 10: it is for a "
       "different disc"},
      {"v2_size", image(),
       "this PPF patch was made for a disc image of 65537 bytes; yours has 65536: it is for a "
       "different disc"},
      {"v2_no_size", image(), ""},
      {"v2_no_size", tiny, different},
      {"v2_no_size_bad_block", image(), different},
      {"v3_bin_undo", other, different},
      {"v3_gi", image(), ""},
      {"v3_gi_bin_block", image(), different},  // a GI patch compares the image at 0x80A0
      {"v3_plain", tiny, ""},                   // no validation block: any readable image
      {"v3_plain", out / "missing", "the disc image cannot be read"},
      {"v1", tiny, ""},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) names.push_back(c.name);
  ASSERT_TRUE(Need(names));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + c.image);
    EXPECT_EQ(Check(c.name, c.image), c.error);
    // Applying runs the same checks before any output is made.
    if (!c.error.empty()) {
      // No case may create refused.bin, so one name serves for them all and its absence still
      // means something in each.
      EXPECT_EQ(patchtest::Apply(PatchFormat::kPpf, patch(c.name), c.image, out / "refused.bin"),
                c.error);
      EXPECT_FALSE(Exists(out / "refused.bin"));
    }
  }
}

TEST_F(PpfTest, ProgressAndStop) {
  ASSERT_TRUE(Need({"v1"}));
  std::vector<double> reports;
  ASSERT_EQ(Apply("v1",
                  [&](double f) {
                    reports.push_back(f);
                    return true;
                  }),
            "");
  // The comparison is exact: four small records give two reports in all, not one per record.
  EXPECT_EQ(reports, (std::vector<double>{0.9, 1.0}));
  EXPECT_EQ(Apply("v1", [](double) { return false; }), "stopped");
  // The first Apply already made out.bin, so this shows that a stop does not delete the file at
  // the output path.
  EXPECT_TRUE(Exists(out / "out.bin"));
}

}  // namespace
