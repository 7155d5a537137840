/*
 * Tests reading a ring log dump back and turning it into text. The fixture records known events on
 * three threads and dumps them to a file, and the tests then damage copies of that dump at known
 * offsets to see what the reader accepts, keeps and reports. Other tests build decoded data by
 * hand and check the merged listing, the names and the text for each tag. The log's state is
 * shared by the process, so the fixture resets it before and after its tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/ee/kernel/ringlog.h"
#include "tests/engine/ee/kernel/kernel_test_kit.h"
#include "tests/fixtures/temp_dir.h"

namespace orvo::ringlog {
namespace {

using Bytes = std::string;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Overwrites four bytes in the host's byte order. The string does not grow, so offset + 4 must lie
// within it.
void Put32(Bytes* bytes, size_t offset, uint32_t value) { std::memcpy(bytes->data() + offset, &value, 4); }

std::string Listing(const DecodedFile& file, const char* path) {
  char* text = nullptr;
  size_t length = 0;
  FILE* stream = open_memstream(&text, &length);
  RingDecoder::WriteDecodedText(file, path, stream);
  // The stream has to be closed before text and length are read, since open_memstream brings them
  // up to date only on a flush or close. The buffer is then the caller's to free.
  std::fclose(stream);
  std::string listing(text, length);
  free(text);
  return listing;
}

// A dump of three rings, "alpha" (2 events), "beta" (3) and "gamma" (4), registered in that order:
// the header ends at 48, alpha's section at 117, beta's at 209; gamma's events start at 230.
class RlogFile : public ::testing::Test {
 protected:
  // A section is 16 bytes of header, the name, then 24 bytes per event. Alpha takes 16 + 5 + 48 =
  // 69 bytes from 48, so beta starts at 117; beta takes 16 + 4 + 72 = 92, so gamma starts at 209.
  static constexpr size_t kBeta = 117;
  static constexpr size_t kGamma = 209;
  static constexpr size_t kGammaEvents = 230;

  void SetUp() override {
    RingLog::ResetForTest();
    const char* names[] = {"alpha", "beta", "gamma"};
    for (int r = 0; r < 3; ++r) {
      // Each ring belongs to its own thread, and that thread is joined before the next one starts,
      // which fixes the order of the rings in the dump.
      ee::kernel_test::Threads threads;
      threads.Start([&, r] {
        RingLog::RegisterThread(names[r]);
        // The ring's index goes into the first value and the event's index into the second, so a
        // decoded event shows where it came from.
        for (int i = 0; i < r + 2; ++i) RingLog::Record(kPerf, kTestEvent, uint64_t(r), uint64_t(i), 0);
      });
      threads.Join([] {});
    }
    ASSERT_TRUE(RingLog::DumpAllToPath((dir_ / "good.rlog").c_str(), kTest));
    good_ = ReadFile(dir_ / "good.rlog");
    // The offsets used for the damage hold only for this exact layout: gamma's four events end at
    // 230 + 96 = 326.
    ASSERT_EQ(good_.size(), 326u);
  }
  void TearDown() override { RingLog::ResetForTest(); }

  qr::fixtures::TempDir dir_;
  Bytes good_;
};

// Partial mode forgives only a file that ends too early after its header. Wrong magic, version or
// event size and implausible ring headers are refused in both modes. An accepted partial file
// still reports its error text, and a refused one keeps the rings decoded before the fault.
TEST_F(RlogFile, ReadRlogChecksEveryFieldAgainstWhatTheFileHolds) {
  struct Case {
    const char* label;
    std::function<void(Bytes*)> damage;
    bool allow_partial;
    bool ok;
    const char* error;
    size_t rings;     // decoded rings
    int last_events;  // events of the last decoded ring, -1 when none is expected
  };
  // The sizes and offsets are captured by value because the returned functions run long after
  // these calls have ended.
  auto cut = [](size_t size) { return [size](Bytes* b) { b->resize(size); }; };
  auto put = [](size_t offset, uint32_t value) { return [=](Bytes* b) { Put32(b, offset, value); }; };
  // A cut 30 bytes into gamma's events leaves one whole event and 6 bytes, yet the ring is kept
  // with no events at all. A count of 5 needs 120 bytes where 96 remain, so it fails the same way.
  // Announcing fewer rings than the file holds is no error, and the rest goes unread.
  const Case cases[] = {
      {"good", [](Bytes*) {}, false, true, "", 3, 4},
      {"cut in gamma's events, partial", cut(kGammaEvents + 30), true, true, "short event section", 3, 0},
      {"cut in gamma's events", cut(kGammaEvents + 30), false, false, "short event section", 3, 0},
      {"cut in the header", cut(40), true, false, "short header", 0, -1},
      {"magic", [](Bytes* b) { (*b)[0] = 'X'; }, true, false, "bad magic", 0, -1},
      {"version 2", put(8, 2), true, false, "version/event_size mismatch", 0, -1},
      {"event size 16", put(12, 16), true, false, "version/event_size mismatch", 0, -1},
      {"cut in beta's section header", cut(kBeta + 10), true, true, "short ring header", 1, 2},
      {"cut in beta's name", cut(kBeta + 18), true, true, "short ring name", 1, 2},
      {"cut in beta's name, strict", cut(kBeta + 18), false, false, "short ring name", 1, 2},
      {"beta's name of 16", put(kBeta, 16), true, false, "implausible ring header", 1, 2},
      {"beta's count past the cap", put(kBeta + 4, 16777217), true, false, "implausible ring header", 1, 2},
      // At the cap, but far more than the file holds: refused before anything is allocated.
      {"beta's count at the cap", put(kBeta + 4, 16777216), true, true, "short event section", 2, 0},
      {"gamma's count one more", put(kGamma + 4, 5), true, true, "short event section", 3, 0},
      {"two rings announced", put(16, 2), false, true, "", 2, 3},
      {"none announced", put(16, 0), false, true, "", 0, -1},
      {"four announced", put(16, 4), true, true, "short ring header", 3, 4},
  };
  for (const Case& c : cases) {
    // Every case damages a fresh copy, so the cases stay independent of each other.
    Bytes bytes = good_;
    c.damage(&bytes);
    const std::string path = dir_ / "damaged.rlog";
    WriteFile(path, bytes);
    DecodedFile file;
    std::string error;
    EXPECT_EQ(RingDecoder::ReadRlog(path.c_str(), &file, &error, c.allow_partial), c.ok) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
    EXPECT_EQ(file.decoded.size(), c.rings) << c.label;
    if (c.last_events >= 0 && !file.decoded.empty()) {
      EXPECT_EQ(file.decoded.back().events.size(), size_t(c.last_events)) << c.label;
    }
  }
}

TEST_F(RlogFile, ReadRlogRefusesWhatIsNoFile) {
  // The directory matters because on Linux opening one for reading can succeed and only the read
  // fails; it must give the same error as a missing file.
  for (const std::string& path : {dir_ / "missing.rlog", dir_.path()}) {
    std::string error;
    DecodedFile file;
    EXPECT_FALSE(RingDecoder::ReadRlog(path.c_str(), &file, &error, true)) << path;
    EXPECT_EQ(error, "cannot open") << path;
  }
}

TEST_F(RlogFile, ADecodedDumpKeepsItsHeaderNamesAndEvents) {
  DecodedFile file;
  std::string error;
  ASSERT_TRUE(RingDecoder::ReadRlog((dir_ / "good.rlog").c_str(), &file, &error, false)) << error;
  EXPECT_EQ(file.version, 1u);
  EXPECT_EQ(file.event_size, 24u);
  EXPECT_EQ(file.rings, 3u);
  EXPECT_EQ(file.reason, uint32_t(kTest));
  // The wall time is in milliseconds but holds whole seconds.
  EXPECT_EQ(file.wall_ms % 1000, 0u);
  EXPECT_GT(file.wall_ms, 0u);
  ASSERT_EQ(file.decoded.size(), 3u);
  EXPECT_EQ(file.decoded[1].name, "beta");
  EXPECT_EQ(file.decoded[1].emitted, 3u);
  // The last event of the third ring: ring index 2 and event index 3, as recorded in SetUp.
  EXPECT_EQ(file.decoded[2].events[3].a, 2u);
  EXPECT_EQ(file.decoded[2].events[3].b, 3u);
}

TEST_F(RlogFile, DecodeFileToTextWritesTheListingOrSaysWhyItCannot) {
  const std::string out = dir_ / "good.txt";
  ASSERT_TRUE(RingDecoder::DecodeFileToText((dir_ / "good.rlog").c_str(), out.c_str()));
  DecodedFile file;
  // The error pointer is optional; null is passed here.
  ASSERT_TRUE(RingDecoder::ReadRlog((dir_ / "good.rlog").c_str(), &file, nullptr, false));
  const std::string text = ReadFile(out);
  // The path is part of the listing's first line, so both sides must use the same one.
  EXPECT_EQ(text, Listing(file, (dir_ / "good.rlog").c_str()));
  const std::string last = "RL f=0 gamma PERF TEST_EVENT seq=3 a0=0x2 a1=0x3\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);

  // A partial file still decodes; a damaged one is reported on standard error.
  Bytes partial = good_;
  partial.resize(kGammaEvents + 30);
  WriteFile(dir_ / "partial.rlog", partial);
  // The cut file gives true here, so the conversion reads in partial mode.
  EXPECT_TRUE(RingDecoder::DecodeFileToText((dir_ / "partial.rlog").c_str(), out.c_str()));
  Bytes bad = good_;
  bad[1] = '?';
  WriteFile(dir_ / "bad.rlog", bad);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(RingDecoder::DecodeFileToText((dir_ / "bad.rlog").c_str(), out.c_str()));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ringlog: decode " + (dir_ / "bad.rlog") + " failed: bad magic\n");
  // The input is good but the output's directory does not exist, so failing to create the output
  // also gives false.
  EXPECT_FALSE(RingDecoder::DecodeFileToText((dir_ / "good.rlog").c_str(), (dir_ / "no/such.txt").c_str()));
}

TEST(RingDecoder, TheListingMergesRingsByFrameThenRingThenSequence) {
  DecodedFile file;
  file.reason = kTest;
  file.frame = 9;
  file.wall_ms = 1000;
  file.slots_exhausted = 1;
  DecodedRing a;
  a.name = "a";
  a.emitted = 2;
  // The frame 5 event is stored ahead of the frame 3 one, so the listing has to sort rather than
  // keep the stored order. At frame 5 the tie goes to ring a.
  a.events = {Event{kTestEvent, kPerf, 0, 5, 1, 2}, Event{kIndirectJump, kEe, 1, 3, 0x10, 0x20}};
  DecodedRing b;
  b.name = "b";
  b.emitted = 3;
  // Three events were emitted but one is retained, so its sequence number is 3 - 1 = 2 and two
  // count as dropped. Neither its tag nor its channel is known, which gives the placeholder names
  // and no decoded part.
  b.events = {Event{0x4242, 9, 0, 5, 0, 0xFF}};
  file.decoded = {a, b};
  EXPECT_EQ(Listing(file, "x.rlog"),
            "RLHDR file=x.rlog reason=test frame=9 rings=2 drops=2 wall_ms=1000 slots_exhausted=1\n"
            "RLRING ring=a emitted=2 retained=2 dropped=0\n"
            "RLRING ring=b emitted=3 retained=1 dropped=2\n"
            "RL f=3 a EE INDIRECT_JUMP seq=1 a0=0x10 a1=0x20 V target=0x10 src=0x20\n"
            "RL f=5 a PERF TEST_EVENT seq=0 a0=0x1 a1=0x2\n"
            "RL f=5 b ? UNKNOWN_TAG seq=2 a0=0x0 a1=0xff\n");
}

TEST(RingDecoder, NamesOfChannelsAndReasons) {
  // Values past the last known channel give "?", while reasons outside the table give "unknown",
  // the same text as reason 0.
  const char* channels[] = {"PERF", "EE", "GFX", "INPUT", "MEM", "?", "?"};
  for (uint8_t c = 0; c < 7; ++c) EXPECT_STREQ(RingDecoder::ChannelName(c), channels[c]);
  const char* reasons[] = {"unknown", "crash", "hotkey", "exit", "fatal_nojump", "test", "unknown"};
  for (uint32_t r = 0; r < 7; ++r) EXPECT_STREQ(RingDecoder::ReasonName(r), reasons[r]);
}

TEST(RingDecoder, DecodePrettySpellsOutEachTagsValues) {
  // Packs up to eight characters into the value in memory order. Shorter names are padded with
  // zeros; one of eight has no terminator, so the decoder must stop by length.
  auto name8 = [](const char* text) {
    uint64_t a = 0;
    std::memcpy(&a, text, std::min<size_t>(std::strlen(text), 8));
    return a;
  };
  struct Case {
    uint16_t tag;
    uint64_t a;
    uint64_t b;
    const char* text;
  };
  // Several values are packed by shifts. For 0x0104 the fields are six bits wide from bit 38, and
  // the 0xFF from bit 56 up must not leak into the 7. In 0x0405, 7 << 19 bytes are 3.5 times 2^20.
  // In 0x0406 the depth is a signed difference, 3 - 5 = -2. An unprintable character in a name
  // becomes a dot.
  const Case cases[] = {
      {0x0101, 3ull << 32 | 4, 0, "prev=3 cur=4"},
      {0x0102, 0x123, 0xAull << 32 | 0xB, "pc=0x123 a0reg=0xa ra=0xb"},
      {0x0103, 0x10, 0x20, "target=0x10 src=0x20"},
      {0x0104, 5ull << 38 | 6ull << 44 | 7ull << 50 | 0xFFull << 56, 9ull << 50, "prev=5 cur=6 pend 7->9"},
      {0x0105, name8("INTRO"), 0x1234ull << 48 | 0x5678ull << 32 | 42,
       "name=\"INTRO\" pre=0x1234 post=0x5678 ret=42"},
      {0x0105, name8("IN\x07RO"), 0, "name=\"IN.RO\" pre=0x0 post=0x0 ret=0"},
      {0x0105, name8("ABCDEFGH"), 0, "name=\"ABCDEFGH\" pre=0x0 post=0x0 ret=0"},
      {0x0106, 1ull << 32 | 2, 3, "idx=1 flag=2 ret=3"},
      {0x0201, 0x1A0000, 12, "fbp=0x1a0000 batches=12"},
      {0x0202, 0x2000, 7, "fb=0x2000 seq=7"},
      {0x0203, 100, 2, "draws_cum=100 qdepth=2"},
      {0x0301, 1000, 7ull << 32 | 0x1234 << 16 | 0x5678, "t_us=1000 old=0x1234 new=0x5678 syncv=7"},
      {0x0303, 1, 0x00010002, "t_us=1 old=0x0001 new=0x0002 syncv=0"},
      {0x0304, 5, 6, "t_us=5 ee_frame=6"},
      {0x0305, 3, 9ull << 32 | 60, "site=3 calls_per_s=60 syncv=9"},
      {0x0306, 1, 2ull << 32 | 3 << 16 | 4, "t_us=1 ee_frame=2 old=0x0003 new=0x0004"},
      {0x0401, 1, 16667, "t_us=1 interval_us=16667"},
      {0x0402, 1ull << 32 | 2, 3ull << 32 | 4, "inj=1 flips=2 ee=3 tick=4"},
      {0x0403, 5, 6ull << 32 | 7, "site=5 hits=6 blocked=7"},
      {0x0404, 1ull << 32 | 2, 3ull << 32 | 125, "enq=1 del=2 fence=3 wbusy_ms=12.5"},
      {0x0405, 7ull << 19, 1250000, "pipe_mb=3.5 wait_ms=1.25"},
      {0x0406, 3, 5, "ee_pushed=3 processed=5 depth_frames=-2"},
      {0x0407, 16700ull << 32 | 33400, 50000ull << 32 | 120, "p50_ms=16.7 p95_ms=33.4 threshold_ms=50.0 window=120"},
      {0x0408, 4, 3ull << 32 | 2, "peak_depth=4 cap=3 overrun_presents=2"},
      {0x0501, 2, 4096, "gauge=2 bytes=4096"},
      {0x0502, 2, 17, "gauge=2 count=17"},
      {0x0503, 3ull << 19, 1ull << 21, "footprint_mb=1.5 resident_mb=2.0"},
      {0x0204, 1, 2, ""},
      {0x0205, 1, 2, ""},
      {0x0001, 1, 2, ""},
      {0x9999, 1, 2, ""},
  };
  for (const Case& c : cases) {
    Event event;
    event.tag = c.tag;
    event.a = c.a;
    event.b = c.b;
    char buffer[192];
    // Filling the buffer first shows that the decoder writes its own terminator, even for tags
    // that have no text.
    std::memset(buffer, 'x', sizeof buffer);
    RingDecoder::DecodePretty(event, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.text) << std::hex << c.tag;
  }
  Event event;
  event.tag = 0x0103;
  // Eight bytes hold the seven characters of "target=" and the terminator, so longer text is cut
  // to fit and still ends properly.
  char small[8];
  RingDecoder::DecodePretty(event, small, sizeof small);
  EXPECT_STREQ(small, "target=");
}

}  // namespace
}  // namespace orvo::ringlog
