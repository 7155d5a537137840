// VCDIFF decoding: patches made by the xdelta3 program must rebuild its target byte for byte; hand
// built windows cover the failure texts and the corners of the instruction set.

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

// ---- Real xdelta3 patches ----

struct XdeltaCase {
  // Becomes the suffix of the test's name, where gtest takes letters, digits and underscores only,
  // so no spaces or dashes.
  const char* name;
  // Goes into the shell command unquoted, so one string can hold several options.
  const char* flags;
  // When false, neither xdelta3 command gets a source, while Apply is still handed the source file
  // as its image.
  bool with_source;
};

class XdeltaRoundTrip : public ::testing::TestWithParam<XdeltaCase> {};

// A source of 1.5 MiB and a target that edits, moves, inserts and appends, so xdelta3 uses copies
// from the source, from the target window and adds.
void MakePair(const std::string& src, const std::string& tgt) {
  // The target ends up with 1572864 + 60000 + 30000 - 100000 + 200000 + 50000 = 1812864 bytes. The
  // seeds are fixed, so the pair is the same on each run, and WrongSourceIsRefused relies on byte
  // 1000 being unedited.
  Bytes s = RandomBytes(1536 * 1024, 7);
  Bytes t = s;
  for (size_t i = 0; i < t.size(); i += 4093) t[i] ^= 0x5A;
  // The block comes from s and not from t, because a vector must not insert a range of its own
  // elements.
  t.insert(t.begin() + 70000, s.begin() + 900000, s.begin() + 960000);  // a moved block
  Bytes run(30000, 0x11);
  t.insert(t.begin() + 400000, run.begin(), run.end());
  t.erase(t.begin() + 1000000, t.begin() + 1100000);
  Bytes tail = RandomBytes(200000, 9);
  t.insert(t.end(), tail.begin(), tail.end());
  t.insert(t.end(), s.begin(), s.begin() + 50000);  // copy of the source's start at the end
  WriteFile(src, s);
  WriteFile(tgt, t);
}

TEST_P(XdeltaRoundTrip, RebuildsXdeltaTarget) {
  QR_REQUIRE_TOOLS("xdelta3");
  const XdeltaCase& c = GetParam();
  TempDir dir;
  const std::string src = dir / "src.bin", tgt = dir / "tgt.bin", patch = dir / "p.xdelta",
                    out = dir / "out.bin", theirs = dir / "theirs.bin";
  MakePair(src, tgt);
  const std::string source_arg = c.with_source ? " -s '" + src + "'" : "";
  ASSERT_TRUE(Shell("xdelta3 -e -S none -f " + std::string(c.flags) + source_arg + " '" + tgt +
                  "' '" + patch + "'"));
  // xdelta3 decodes its own patch as well. Comparing that with the target first tells a bad patch
  // from a bad decoder here.
  ASSERT_TRUE(Shell("xdelta3 -d -f" + source_arg + " '" + patch + "' '" + theirs + "'"));

  PatchHeader header;
  std::string error = Apply(PatchFormat::kXdelta, patch, src, out, &header);
  ASSERT_EQ(error, "");
  const Bytes expected = ReadFile(theirs);
  EXPECT_EQ(expected, ReadFile(tgt));
  EXPECT_TRUE(ReadFile(out) == expected);
  EXPECT_EQ(header.target_size, expected.size());
  EXPECT_GE(header.applied_count, 1u);
  EXPECT_EQ(header.format_name, "xdelta3 (VCDIFF)");
}

INSTANTIATE_TEST_SUITE_P(
    Xdelta3, XdeltaRoundTrip,
    ::testing::Values(XdeltaCase{"Default", "", true}, XdeltaCase{"NoChecksum", "-n", true},
                      XdeltaCase{"NoAppHeader", "-A", true},
                      XdeltaCase{"NoChecksumNoAppHeader", "-n -A", true},
                      XdeltaCase{"SmallWindows", "-W 16384 -B 524288", true},
                      XdeltaCase{"SmallWindowsNoChecksum", "-n -A -W 16384 -B 524288", true},
                      XdeltaCase{"NoSource", "-W 65536", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VcdiffXdelta, ManyWindowsCountedAndReported) {
  QR_REQUIRE_TOOLS("xdelta3");
  TempDir dir;
  MakePair(dir / "s", dir / "t");
  ASSERT_TRUE(Shell("xdelta3 -e -S none -f -W 16384 -s '" + dir / "s" + "' '" + dir / "t" + "' '" +
                  dir / "p" + "'"));
  std::vector<double> reports;
  PatchHeader header;
  ASSERT_EQ(Apply(PatchFormat::kXdelta, dir / "p", dir / "s", dir / "o", &header,
                  [&](double f) {
                    reports.push_back(f);
                    return true;
                  }),
            "");
  const uint64_t target = ReadFile(dir / "t").size();
  // Windows of 16384 bytes, rounded up: 1812864 bytes fill 110 windows and leave 10624 bytes over,
  // so 111.
  EXPECT_EQ(header.applied_count, (target + 16383) / 16384);
  // There is one report per window, and the values must strictly rise, so a small step may not be
  // dropped or repeated.
  ASSERT_EQ(reports.size(), header.applied_count);
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]);
  EXPECT_DOUBLE_EQ(reports.back(), 1.0);
}

TEST(VcdiffXdelta, WrongSourceIsRefused) {
  QR_REQUIRE_TOOLS("xdelta3");
  TempDir dir;
  MakePair(dir / "s", dir / "t");
  Bytes other = ReadFile(dir / "s");
  // 1000 is not a multiple of 4093, so MakePair left this byte as it is in the source, and the
  // target repeats it in the copy of the source's start at its end.
  other[1000] ^= 1;  // same size, one byte differs in a copied range
  WriteFile(dir / "other", other);
  Bytes shorter = ReadFile(dir / "s");
  // Half the source is 786432 bytes, while the target is built from blocks beyond that, so the
  // patch has to refer to positions this image lacks.
  shorter.resize(shorter.size() / 2);
  WriteFile(dir / "short", shorter);
  for (const char* flags : {"", "-n"}) {
    ASSERT_TRUE(Shell("xdelta3 -e -S none -f " + std::string(flags) + " -s '" + dir / "s" + "' '" +
                    dir / "t" + "' '" + dir / "p" + "'"));
    EXPECT_EQ(Apply(PatchFormat::kXdelta, dir / "p", dir / "short", dir / "o"),
              "the patch copies from past the end of the disc image: it was made for a larger "
              "image (a different disc)");
    if (std::string(flags).empty()) {
      EXPECT_EQ(Apply(PatchFormat::kXdelta, dir / "p", dir / "other", dir / "o"),
                "the patched image does not check out: the patch was made for a different disc "
                "image than yours");
    } else {
      // Without the per-window checksum a same-sized wrong image cannot be told.
      EXPECT_EQ(Apply(PatchFormat::kXdelta, dir / "p", dir / "other", dir / "o"), "");
    }
  }
  // Uses the patch left by the last round of the loop; the missing image is the point here, not
  // the flags.
  EXPECT_EQ(Apply(PatchFormat::kXdelta, dir / "p", dir / "missing", dir / "o"),
            "the disc image cannot be read");
}

TEST(VcdiffXdelta, SecondaryCompressionIsRefusedByName) {
  QR_REQUIRE_TOOLS("xdelta3");
  TempDir dir;
  // Four letters at random: the sections compress, so xdelta3 really uses the compressor.
  std::mt19937 rng(3);
  Bytes t(100000);
  for (auto& b : t) b = "acgt"[rng() % 4];
  WriteFile(dir / "t", t);
  WriteFile(dir / "s", Bytes(1000, 'a'));
  ASSERT_TRUE(Shell("xdelta3 -e -S djw -f -s '" + dir / "s" + "' '" + dir / "t" + "' '" +
                    dir / "p" + "'"));
  PatchHeader header;
  std::string error;
  // The compressor's name is already known from the header, before a window is decoded.
  ASSERT_TRUE(qr::modimport::ReadPatchHeader(PatchFormat::kXdelta, dir / "p", &header, &error));
  EXPECT_EQ(header.compressor, "djw");
  EXPECT_EQ(Apply(PatchFormat::kXdelta, dir / "p", dir / "s", dir / "o"),
            "this xdelta patch was made with xdelta3's secondary compression (djw), which cannot "
            "be read here. Apply it to your disc image with xdelta3 or Delta Patcher, then add the "
            "patched image instead");
}

// ---- Hand-built patches ----

void PutVcd(Bytes& out, uint64_t v) {
  // Ten groups of 7 bits are enough for 64 bits.
  uint8_t tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v);
  // The groups were collected from the lowest up, so they go out in reverse, with the high bit set
  // on each but the last. 300 is 2 * 128 + 44 and becomes 0x82 0x2C. Zero still gives one byte,
  // because the loop above runs at least once.
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(tmp[i] | (i ? 0x80 : 0)));
}

struct Window {
  // 1 takes the segment from the source image and 2 from the output made so far. The checksum bit
  // is not set here; PutWindow adds it when adler is true.
  uint8_t indicator = 0;
  uint64_t seg_size = 0, seg_pos = 0;
  uint64_t target = 0;
  uint8_t delta = 0;
  // The three sections are given as raw bytes and nothing checks them against each other, so a
  // test can leave any of them too short or too long.
  Bytes data, inst, addr;
  bool adler = false;
  uint32_t adler_value = 0;
  // Declared section lengths that differ from the bytes given (to make damaged windows).
  int64_t extra_data_len = 0;
};

// Without extra bytes the header is 5 bytes long, which TruncatedPatchEndsInsideAWindow counts on.
// Header(1, {2}) declares a secondary compressor, the one that is read back as lzma.
Bytes Header(uint8_t indicator = 0, Bytes extra = {}) {
  Bytes out = {0xD6, 0xC3, 0xC4, 0x00, indicator};
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

void PutWindow(Bytes& out, const Window& w) {
  out.push_back(w.indicator | (w.adler ? 4 : 0));
  // The segment's size and position exist in the patch only when one of the two low bits is set.
  // With both set they are written too, so the Flags3 window is well formed apart from its flags.
  if (w.indicator & 3) {
    PutVcd(out, w.seg_size);
    PutVcd(out, w.seg_pos);
  }
  // The body is built apart because its length has to stand in front of it.
  Bytes body;
  PutVcd(body, w.target);
  body.push_back(w.delta);
  // extra_data_len changes the declared length alone. The body's length further down still counts
  // the real bytes, so the two disagree on purpose in the damaged windows.
  PutVcd(body, static_cast<uint64_t>(static_cast<int64_t>(w.data.size()) + w.extra_data_len));
  PutVcd(body, w.inst.size());
  PutVcd(body, w.addr.size());
  // Swapping the bytes and then writing the lowest first puts the checksum out with its highest
  // byte first: 0x01020304 becomes 01 02 03 04.
  if (w.adler) PutLe(body, __builtin_bswap32(w.adler_value), 4);
  body.insert(body.end(), w.data.begin(), w.data.end());
  body.insert(body.end(), w.inst.begin(), w.inst.end());
  body.insert(body.end(), w.addr.begin(), w.addr.end());
  PutVcd(out, body.size());
  out.insert(out.end(), body.begin(), body.end());
}

// Default code table bytes used below.
constexpr uint8_t kRun0 = 0;    // RUN, size follows
constexpr uint8_t kAdd0 = 1;    // ADD, size follows
// kAdd(2) is 3. n must stay within 1 to 17: 18 would give 19, which is kCopy0(0).
constexpr uint8_t kAdd(int n) { return static_cast<uint8_t>(1 + n); }  // ADD of 1..17
// Sixteen codes lie between one mode and the next, so mode 1 is 35. The size follows as a number
// of its own.
constexpr uint8_t kCopy0(int mode) { return static_cast<uint8_t>(19 + 16 * mode); }  // size follows

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Fixture {
  TempDir dir;
  // The paths are built from dir, so dir has to be declared before them.
  std::string image = dir / "image.bin";
  std::string patch = dir / "patch.vcdiff";
  std::string out = dir / "out.bin";
  PatchHeader header;

  Fixture() { WriteFile(image, Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}); }
  // Each call overwrites the patch file and leaves it there, together with the header, for a test
  // that wants to look at them afterwards.
  std::string Apply(const Bytes& bytes, const qr::modimport::PatchProgress& progress = {}) {
    WriteFile(patch, bytes);
    return patchtest::Apply(PatchFormat::kXdelta, patch, image, out, &header, progress);
  }
  std::string ApplyWindows(const std::vector<Window>& windows) {
    // This header declares no secondary compressor, so a window that says it is compressed gets
    // the text about an unknown one.
    Bytes p = Header();
    for (const auto& w : windows) PutWindow(p, w);
    return Apply(p);
  }
};

TEST(VcdiffWindows, NoWindowIsNoDataAndLeavesEmptyOutput) {
  Fixture f;
  EXPECT_EQ(f.Apply(Header()), "the patch has no data");
  // The output file is already made when the missing windows are noticed, so an error does not
  // mean that there is no file.
  ASSERT_TRUE(Exists(f.out));
  EXPECT_TRUE(ReadFile(f.out).empty());
}

TEST(VcdiffWindows, EmptyWindowIsCounted) {
  Fixture f;
  Window empty;
  ASSERT_EQ(f.ApplyWindows({empty, empty}), "");
  EXPECT_EQ(f.header.applied_count, 2u);
  EXPECT_EQ(f.header.target_size, 0u);
}

TEST(VcdiffWindows, CopiesAndRunsFromEverySource) {
  Fixture f;
  // Window 1 (source segment "CDEF"): COPY 3 from segment 1 ("DEF"), ADD "xy", RUN 3 of 'z',
  // then COPY 10 at here - 1: repeats the last byte ten times.
  Window w1;
  w1.indicator = 1;
  w1.seg_size = 4;
  w1.seg_pos = 2;
  w1.target = 3 + 2 + 3 + 10;
  w1.data = {'x', 'y', 'z'};
  // The last COPY starts with 4 segment bytes and 8 target bytes in place, so here is 12 and the
  // address is 11, the last 'z'. It reads bytes that it has just written, so it must go byte by
  // byte and not as one block copy.
  w1.inst = {kCopy0(0), 3, kAdd(2), kRun0, 3, kCopy0(1), 10};
  PutVcd(w1.addr, 1);  // self address 1
  PutVcd(w1.addr, 1);  // here - 1
  // Window 2 (target segment: window 1's bytes 2..4 "Fxy"): COPY 5 from segment 1 runs from the
  // segment's last two bytes into the window's own first bytes.
  Window w2;
  w2.indicator = 2;
  w2.seg_size = 3;
  w2.seg_pos = 2;
  w2.target = 5;
  w2.inst = {kCopy0(0), 5};
  PutVcd(w2.addr, 1);
  w2.adler = true;
  const std::string second = "xyxyx";
  // An Adler-32 starts from 1. It covers the bytes this window makes, not the whole output.
  w2.adler_value = qr::modimport::Adler32Update(1, second.data(), second.size());
  ASSERT_EQ(f.ApplyWindows({w1, w2}), "");
  const std::string expected = "DEFxy" + std::string(13, 'z') + second;
  EXPECT_EQ(ReadFile(f.out), Bytes(expected.begin(), expected.end()));
  EXPECT_EQ(f.header.applied_count, 2u);
}

TEST(VcdiffWindows, AddressModes) {
  // here = 4 (segment) + 2 (ADD "xy"); each case is one COPY of 1 with the mode and address bytes.
  struct Case {
    const char* name;
    uint8_t mode;
    Bytes addr;
    const char* error;
    char byte;
  };
  // With here at 6, the addresses 0 to 5 are allowed. NearAhead hits 6 itself, the first one
  // refused, while a here-relative 7 would go below zero and so counts as a bad address, not as a
  // copy from ahead.
  const Case cases[] = {
      {"HereMinusHereIsZero", 1, {6}, "", 'A'},
      {"HereMinusTooMuch", 1, {7}, "the patch is damaged (an address)", 0},
      {"NearPlus", 2, {3}, "", 'D'},  // near[0] is 0 after the cache is cleared
      {"NearAhead", 2, {6}, "the patch is damaged (a copy from ahead of itself)", 0},
      {"SameSlot", 6, {0}, "", 'A'},  // same[0] is 0
      {"SelfAhead", 0, {9}, "the patch is damaged (a copy from ahead of itself)", 0},
      {"MissingAddress", 0, {}, "the patch is damaged (an address)", 0},
      {"MalformedAddress", 0, {0x80}, "the patch is damaged (an address)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new Fixture per case keeps the output of one case from being taken for that of the next.
    Fixture f;
    Window w;
    w.indicator = 1;
    w.seg_size = 4;
    w.seg_pos = 0;
    w.target = 3;
    w.data = {'x', 'y'};
    w.inst = {kAdd(2), kCopy0(c.mode), 1};
    w.addr = c.addr;
    EXPECT_EQ(f.ApplyWindows({w}), c.error);
    if (!*c.error) {
      EXPECT_EQ(ReadFile(f.out), (Bytes{'x', 'y', static_cast<uint8_t>(c.byte)}));
    }
  }
}

TEST(VcdiffWindows, AddressCacheRemembersEarlierCopies) {
  // Segment "ABCDEFGH". Copies of one byte: self 5 ('F'), self 2 ('C'), near[1] + 1 ('D'),
  // same[5] ('F'), near[2] + 0 ('D'), here - 1 (the last byte again).
  Fixture f;
  Window w;
  w.indicator = 1;
  w.seg_size = 8;
  w.target = 6;
  // The self copies put 5 in near[0] and 2 in near[1]. Mode 3 uses near[1]: 2 + 1 = 3, 'D', which
  // goes to near[2]. Mode 6 finds 5 in same[5], 'F', and mode 4 reads near[2] + 0 = 3, 'D' again.
  // Every copy must update the cache, whatever its mode, or the later ones read the wrong place.
  w.inst = {kCopy0(0), 1, kCopy0(0), 1, kCopy0(3), 1, kCopy0(6), 1, kCopy0(4), 1, kCopy0(1), 1};
  w.addr = {5, 2, 1, 5, 0, 1};
  ASSERT_EQ(f.ApplyWindows({w}), "");
  EXPECT_EQ(ReadFile(f.out), Text("FCDFDD"));
}

TEST(VcdiffWindows, DamagedWindows) {
  struct Case {
    const char* name;
    Window w;
    const char* error;
  };
  // Starts from a good window, an ADD of "xy" into two bytes, and lets the case change it. The
  // "Good" case proves that the base passes, so a failure comes from the change.
  auto make = [](auto edit) {
    Window w;
    w.target = 2;
    w.data = {'x', 'y'};
    w.inst = {kAdd(2)};
    edit(w);
    return w;
  };
  // HugeSize is 2^64 - 1, a valid number that cannot fit in the window, so a plain sum with the
  // position would overflow. OverflowingSize needs a 65th bit and fails as a number.
  // SourcePositionPastImage is refused at 9 of 8 bytes although it copies nothing. DataOver256MiB
  // declares its 2 bytes plus 256 MiB - 1, one byte over the bound, which is refused before the
  // missing data is noticed.
  const Case cases[] = {
      {"Good", make([](Window&) {}), ""},
      // Instructions of size 0 in an empty window; a RUN still takes its byte.
      {"SizeZero", make([](Window& w) {
         w.target = 0;
         w.data = {'r'};
         w.inst = {kAdd0, 0, kRun0, 0};
       }),
       ""},
      {"DataLeftOver", make([](Window& w) { w.data.push_back('z'); }),
       "the patch is damaged (a window does not add up)"},
      {"TargetShort", make([](Window& w) { w.target = 3; }),
       "the patch is damaged (a window does not add up)"},
      {"AddressLeftOver", make([](Window& w) { w.addr = {0}; }),
       "the patch is damaged (a window does not add up)"},
      {"PastWindow", make([](Window& w) { w.target = 1; }),
       "the patch is damaged (an instruction past its window)"},
      {"AddPastData", make([](Window& w) { w.data = {'x'}; }),
       "the patch is damaged (an add past its data)"},
      {"RunPastData", make([](Window& w) { w.data = {}; w.inst = {kRun0, 2}; }),
       "the patch is damaged (a run past its data)"},
      {"SizeMissing", make([](Window& w) { w.inst = {kAdd0}; }),
       "the patch is damaged (an instruction's size)"},
      {"SizeMalformed", make([](Window& w) { w.inst = {kAdd0, 0x81}; }),
       "the patch is damaged (an instruction's size)"},
      {"HugeSize", make([](Window& w) { w.inst = {kAdd0, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0x7F}; }),
       "the patch is damaged (an instruction past its window)"},
      {"OverflowingSize", make([](Window& w) { w.inst = {kAdd0, 0x82, 0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF, 0x7F}; }),
       "the patch is damaged (an instruction's size)"},
      {"Flags3", make([](Window& w) { w.indicator = 3; }),
       "the patch is damaged (a window's flags)"},
      {"Flags8", make([](Window& w) { w.indicator = 8; }),
       "the patch is damaged (a window's flags)"},
      {"SourcePastImage", make([](Window& w) { w.indicator = 1; w.seg_size = 5; w.seg_pos = 4; }),
       "the patch copies from past the end of the disc image: it was made for a larger image (a "
       "different disc)"},
      {"SourcePositionPastImage",
       make([](Window& w) { w.indicator = 1; w.seg_size = 0; w.seg_pos = 9; }),
       "the patch copies from past the end of the disc image: it was made for a larger image (a "
       "different disc)"},
      {"TargetSegmentPastOutput", make([](Window& w) { w.indicator = 2; w.seg_size = 1; }),
       "the patch is damaged (a copy from past the end of the image it makes)"},
      {"BadAdler", make([](Window& w) { w.adler = true; w.adler_value = 1; }),
       "the patched image does not check out: the patch was made for a different disc image "
       "than yours"},
      {"DeltaIndicator", make([](Window& w) { w.delta = 1; }),
       "this xdelta patch was made with xdelta3's secondary compression (an unknown compressor), "
       "which cannot be read here. Apply it to your disc image with xdelta3 or Delta Patcher, then "
       "add the patched image instead"},
      {"SectionLongerThanPatch", make([](Window& w) { w.extra_data_len = 1000; }),
       "the patch ends inside a window"},
      {"WindowOfExactly256MiBIsRead", make([](Window& w) { w.target = 256u << 20; }),
       "the patch is damaged (a window does not add up)"},
      {"WindowOver256MiB", make([](Window& w) { w.target = (256u << 20) + 1; }),
       "the patch is damaged (a window of more than 256 MB)"},
      {"DataOver256MiB", make([](Window& w) { w.extra_data_len = (256 << 20) - 1; }),
       "the patch is damaged (a window of more than 256 MB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    EXPECT_EQ(f.ApplyWindows({c.w}), c.error);
  }
}

TEST(VcdiffWindows, TruncatedPatchEndsInsideAWindow) {
  Window w;
  w.indicator = 1;
  w.seg_size = 4;
  w.target = 6;
  w.data = {'x', 'y'};
  w.inst = {kAdd(2), kCopy0(0), 4};
  w.addr = {0};
  // The checksum value stays 0 and is never compared, because no cut leaves a whole window.
  w.adler = true;
  Bytes full = Header();
  PutWindow(full, w);
  // Every cut inside the window (after its indicator byte) is reported the same way.
  for (size_t cut = 6; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    Fixture f;
    EXPECT_EQ(f.Apply(Bytes(full.begin(), full.begin() + cut)), "the patch ends inside a window");
  }
}

TEST(VcdiffWindows, TargetSegmentReachesOnlyEarlierWindows) {
  Fixture f;
  Window w1;
  // Window 1 makes 3 bytes, so a segment of 4 reaches one byte into window 2's own output. It is
  // refused although the COPY itself would read just byte 0.
  w1.target = 3;
  w1.data = {'a', 'b', 'c'};
  w1.inst = {kAdd(3)};
  Window w2;
  w2.indicator = 2;
  w2.seg_size = 4;  // one byte more than the output holds
  w2.target = 1;
  w2.inst = {kCopy0(0), 1};
  w2.addr = {0};
  EXPECT_EQ(f.ApplyWindows({w1, w2}),
            "the patch is damaged (a copy from past the end of the image it makes)");
}

TEST(VcdiffWindows, TargetSegmentAcrossWrittenAndPendingBytes) {
  // Window 1 ends with "01234567" across the first 4 MiB block boundary of the output; window 2
  // copies those bytes back: half from the written file, half from the pending block.
  Fixture f;
  const uint64_t block = 4u << 20;
  Window w1;
  w1.target = block + 4;
  // The instructions share one data section and take from it in order: the RUN uses the 'a' and
  // the ADD takes the eight digits after it.
  w1.data = {'a', '0', '1', '2', '3', '4', '5', '6', '7'};
  w1.inst = {kRun0};
  PutVcd(w1.inst, block - 4);
  w1.inst.push_back(kAdd(8));
  Window w2;
  w2.indicator = 2;
  w2.seg_size = 8;
  // Window 1 makes 4194308 bytes with the digits at 4194300 to 4194307, so four of them lie on
  // each side of the boundary at 4194304.
  w2.seg_pos = block - 4;
  w2.target = 8;
  w2.inst = {kCopy0(0), 8};
  w2.addr = {0};
  ASSERT_EQ(f.ApplyWindows({w1, w2}), "");
  const Bytes out = ReadFile(f.out);
  ASSERT_EQ(out.size(), block + 12);
  EXPECT_EQ(std::string(out.end() - 16, out.end()), "0123456701234567");
}

TEST(VcdiffWindows, LzmaDeclaredButUnusedDecodes) {
  Window good;
  good.target = 1;
  good.data = {'q'};
  good.inst = {kAdd(1)};
  Window packed = good;
  // The three low bits mark the three sections as compressed, one bit each. Declaring a compressor
  // in the header is harmless by itself; a window with such a bit is what gets refused.
  packed.delta = 7;
  {
    Fixture f;
    Bytes p = Header(1, {2});
    PutWindow(p, good);
    EXPECT_EQ(f.Apply(p), "");
    EXPECT_EQ(f.header.compressor, "lzma");
  }
  {
    Fixture f;
    Bytes p = Header(1, {2});
    PutWindow(p, good);
    PutWindow(p, packed);
    EXPECT_EQ(f.Apply(p),
              "this xdelta patch was made with xdelta3's secondary compression (lzma), which "
              "cannot be read here. Apply it to your disc image with xdelta3 or Delta Patcher, "
              "then add the patched image instead");
  }
}

// The check before an import walks the window headers only; it refuses what applying refuses
// before decoding a window, in the same words, and sizes the image the patch makes.
TEST(VcdiffWindows, CheckBeforeApplyingAgreesWithApplying) {
  Window good;
  good.target = 3;
  good.data = {'q', 'r', 's'};
  good.inst = {kAdd(3)};
  Window packed = good;
  packed.delta = 1;
  Window far = good;  // copies from past the 8-byte image
  far.indicator = 1;
  far.seg_size = 4;
  // 6 + 4 is 10, past the image's 8 bytes. The window has no COPY at all, so the segment's bounds
  // alone must refuse it.
  far.seg_pos = 6;
  Window ahead = good;  // a target segment past what was made so far
  ahead.indicator = 2;
  ahead.seg_size = 4;
  // As the first window it has no earlier output, so even a segment at position 0 reaches past the
  // end.
  ahead.seg_pos = 0;
  Window short_data = good;
  short_data.extra_data_len = 1000;
  const std::string secondary =
      "this xdelta patch was made with xdelta3's secondary compression (lzma), which cannot be "
      "read here. Apply it to your disc image with xdelta3 or Delta Patcher, then add the patched "
      "image instead";
  struct Case {
    const char* label;
    std::vector<Window> windows;
    std::string error;  // empty: passes
    uint64_t target;
  } cases[] = {
      {"two good", {good, good}, "", 6},
      {"a packed window", {good, packed}, secondary, 0},
      {"past the image", {far}, "the patch copies from past the end of the disc image: it was made "
                                "for a larger image (a different disc)", 0},
      {"ahead of the output", {ahead}, "the patch is damaged (a copy from past the end of the "
                                       "image it makes)", 0},
      {"sections cut short", {short_data}, "the patch ends inside a window", 0},
      {"no window", {}, "the patch has no data", 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    // The header names a compressor for all the cases, so that the text for the packed window says
    // lzma and the others show that the name alone changes nothing.
    Bytes p = Header(1, {2});
    for (const auto& w : c.windows) PutWindow(p, w);
    // This must come first: Fixture::Apply writes the patch file that the two checks below read.
    const std::string applied = f.Apply(p);
    // 99 is none of the expected sizes, so a check that passes without setting the target is
    // caught.
    uint64_t target = 99;
    std::string error;
    PatchHeader header;
    // Reading the header must succeed even for the cases with bad windows or none; finding those
    // is left to the window check.
    ASSERT_TRUE(qr::modimport::ReadPatchHeader(PatchFormat::kXdelta, f.patch, &header, &error));
    const bool ok =
        qr::modimport::CheckPatchWindows(header, f.patch, f.image, &target, &error);
    EXPECT_EQ(ok, c.error.empty()) << c.label;
    EXPECT_EQ(ok ? std::string() : error, c.error) << c.label;
    EXPECT_EQ(applied, c.error) << c.label;
    if (ok) {
      EXPECT_EQ(target, c.target) << c.label;
    }
  }
}

TEST(VcdiffWindows, StopLeavesTheOutputBehind) {
  Fixture f;
  Window w;
  w.target = 1;
  w.data = {'q'};
  w.inst = {kAdd(1)};
  Bytes p = Header();
  PutWindow(p, w);
  PutWindow(p, w);
  int calls = 0;
  // The callback refuses at its first call. The second window makes sure that the patch is not
  // finished by then, and the count of 1 shows that it was not asked again.
  EXPECT_EQ(f.Apply(p, [&](double) { return ++calls < 1; }), "stopped");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Exists(f.out));
}

}  // namespace
