/*
 * The tests feed MPEG program stream bytes to a PssDemux in chosen pieces and compare what it
 * hands to its listener with what was written. Append only adds bytes; Process(false) parses what
 * is complete, and Process(true) is the final pass that also settles what is left over. Recorder
 * turns each callback into a short event string and gathers the payload bytes, so order, sizes and
 * contents can be checked apart. The counters packs(), refused() and buffered() show what the
 * callbacks do not.
 */
#include "engine/ipu/pss_demux.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/movie/movie_writer.h"

namespace orvo::ipu {
namespace {

using Bytes = std::vector<uint8_t>;

struct Recorder : PssDemuxListener {
  void OnVideoEs(const uint8_t* b, size_t n, bool end) override {
    // The count is this call's payload size and "!" marks a set end flag, so one event "V500"
    // differs from two that add up to 500 bytes.
    events.push_back(std::string(end ? "V!" : "V") + std::to_string(n));
    video.insert(video.end(), b, b + n);
  }
  void OnAudioPes(const uint8_t* b, size_t n) override {
    events.push_back("A" + std::to_string(n));
    audio.insert(audio.end(), b, b + n);
  }
  void OnProgramEnd() override { events.push_back("END"); }
  std::vector<std::string> events;
  Bytes video, audio;
};

// Payload bytes without any 00 00 01 in them.
Bytes Payload(size_t n, uint8_t seed) {
  Bytes b(n);
  // Values run from 16 to 215 (0x10 plus at most 199), so no byte is 0 or 1 and no start code can
  // form inside a payload or across its end.
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0x10 + (i * 7 + seed) % 200);
  return b;
}

TEST(PssDemux, PackHeadersAreTakenWholeAndNoSooner) {
  struct Case {
    const char* label;
    bool mpeg1;
    uint8_t stuffing;
    size_t bytes;
  } cases[] = {{"MPEG-2, stuffing 7", false, 7, 21},
               {"MPEG-2, no stuffing", false, 0, 14},
               {"MPEG-1", true, 0, 12}};
  for (const Case& c : cases) {
    qr::fixtures::PssWriter w;
    w.Pack(c.mpeg1, c.stuffing);
    ASSERT_EQ(w.bytes().size(), c.bytes) << c.label;
    Recorder r;
    PssDemux d(r);
    // One byte short of the header, for example 20 of 21 with stuffing 7, nothing may be counted;
    // the last byte alone must then complete it.
    d.Append(w.bytes().data(), c.bytes - 1);
    d.Process(false);
    EXPECT_EQ(d.packs(), 0u) << c.label;
    d.Append(w.bytes().data() + c.bytes - 1, 1);
    d.Process(false);
    EXPECT_EQ(d.packs(), 1u) << c.label;
    EXPECT_EQ(d.buffered(), 0u) << c.label;
  }
}

TEST(PssDemux, PacketsOfEveryKind) {
  const Bytes v1 = Payload(300, 1), v2 = Payload(40, 2), a = Payload(50, 3);
  qr::fixtures::PssWriter w;
  // The junk ends in two zeros, so the pack's start code follows a longer run of zeros and must
  // still be found.
  w.Raw({0x12, 0x34, 0x00, 0x00});  // junk before the first start code
  w.Pack();
  w.Pes(0xE0, v1.data(), v1.size());
  // Padding whose bytes look like a start code is skipped whole.
  w.Raw({0, 0, 1, 0xBE, 0, 6, 0, 0, 1, 0xE0, 0, 0});
  w.Pes(0xC3, a.data(), a.size(), /*mpeg1=*/true);
  w.Pes(0xDF, a.data(), 0);  // an empty audio payload is not handed on
  w.Pes(0xE0, v2.data(), v2.size(), false, /*unbounded=*/true);  // runs to the next start code
  // Besides counting as the second pack, this start code gives the unbounded packet before it its
  // end; without one, Process(false) would keep waiting.
  w.Pack(true);
  w.Pes(0xF0, a.data(), a.size());  // no PES header: skipped
  Recorder r;
  PssDemux d(r);
  d.Append(w.bytes().data(), w.bytes().size());
  d.Process(false);
  EXPECT_EQ(r.events, (std::vector<std::string>{"V300", "A50", "V40"}));
  EXPECT_EQ(r.video, [&] { Bytes b = v1; b.insert(b.end(), v2.begin(), v2.end()); return b; }());
  EXPECT_EQ(r.audio, a);
  EXPECT_EQ(d.packs(), 2u);
  EXPECT_FALSE(d.ended());
}

TEST(PssDemux, AFeedSplitAnywhereGivesTheSamePayloads) {
  const Bytes v = Payload(500, 4), a = Payload(70, 5);
  qr::fixtures::PssWriter w;
  w.Pack(false, 3);
  w.Pes(0xE0, v.data(), v.size());
  w.Audio(1, a.data(), a.size());
  w.Pack();
  w.Pes(0xE1, v.data(), 100);
  w.ProgramEnd();
  const Bytes& file = w.bytes();
  Recorder whole;
  {
    PssDemux d(whole);
    d.Append(file.data(), file.size());
    d.Process(false);
  }
  // Splits at 1, 8 and 15 already fall inside the first pack header (14 bytes plus 3 of stuffing);
  // later ones cut PES headers and payloads.
  for (size_t split = 1; split < file.size(); split += 7) {
    Recorder r;
    PssDemux d(r);
    d.Append(file.data(), split);
    d.Process(false);
    d.Append(file.data() + split, file.size() - split);
    d.Process(false);
    // Equal events mean that a packet cut by the split is handed on once and whole, not as two
    // shorter payloads.
    EXPECT_EQ(r.events, whole.events) << "split at " << split;
    EXPECT_EQ(r.video, whole.video) << "split at " << split;
    EXPECT_EQ(d.packs(), 2u) << "split at " << split;
  }
}

TEST(PssDemux, TheFinalPassTakesAPartialPacket) {
  const Bytes v = Payload(400, 6);
  qr::fixtures::PssWriter w;
  w.Pack();
  w.Pes(0xE0, v.data(), v.size());
  // The cut takes 150 bytes off the 400-byte payload while the packet's length field still
  // promises all of them, so 250 remain.
  const Bytes cut(w.bytes().begin(), w.bytes().end() - 150);
  Recorder r;
  PssDemux d(r);
  d.Append(cut.data(), cut.size());
  d.Process(false);
  EXPECT_TRUE(r.events.empty());
  // Only the final pass gives up waiting for the promised bytes. The event is "V250" without "!",
  // since a cut packet is not a sequence end.
  d.Process(true);
  EXPECT_EQ(r.events, (std::vector<std::string>{"V250"}));
  EXPECT_EQ(r.video, Bytes(v.begin(), v.begin() + 250));
  EXPECT_EQ(d.buffered(), 0u);
}

TEST(PssDemux, AnOpenPacketIsSearchedOnceAndBounded) {
  // A video packet of no stated length and no later start code, fed in 128 KiB pieces: each feed
  // searches only its new bytes, and past the bound the packet is dropped with one line.
  const Bytes head = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0};
  const Bytes piece = Payload(128 * 1024, 3);
  Recorder r;
  PssDemux d(r);
  d.Append(head.data(), head.size());
  testing::internal::CaptureStderr();
  size_t fed = head.size();
  // With the bound at 4 MiB, as the expected message says, 32 pieces and the 9 header bytes just
  // pass it, and the loop feeds a 33rd.
  while (fed <= PssDemux::kMaxOpenPacket + piece.size()) {
    d.Append(piece.data(), piece.size());
    fed += piece.size();
    d.Process(false);
    // Append adds a whole piece before Process can test the bound, so the buffer may exceed it by
    // up to one piece.
    ASSERT_LE(d.buffered(), PssDemux::kMaxOpenPacket + piece.size()) << fed;
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(d.refused(), 1u);
  EXPECT_EQ(said,
            "[quillrun] movie: a packet of no stated length ran past 4 MiB without an end: "
            "dropped\n");
  EXPECT_TRUE(r.events.empty());
  // The stream goes on: a packet after the dropped bytes is delivered.
  qr::fixtures::PssWriter w;
  const Bytes v = Payload(100, 9);
  w.Pes(0xE0, v.data(), v.size());
  w.ProgramEnd();
  d.Append(w.bytes().data(), w.bytes().size());
  d.Process(false);
  EXPECT_EQ(r.events, (std::vector<std::string>{"V100", "END"}));

  // An open packet whose end comes within the bound is delivered whole, whatever the pieces.
  Recorder whole;
  PssDemux e(whole);
  e.Append(head.data(), head.size());
  // Five pieces make 640 KiB, well within the bound, so the packet stays open until a start code
  // arrives.
  for (int i = 0; i < 5; ++i) {
    e.Append(piece.data(), piece.size());
    e.Process(false);
  }
  const Bytes pack = {0, 0, 1, 0xBA};
  // These two zeros could be payload or the beginning of a start code. The exact size checked
  // below shows they were held back and not delivered as video.
  e.Append(pack.data(), 2);  // a start code cut across two feeds
  e.Process(false);
  e.Append(pack.data() + 2, 2);
  e.Process(false);
  ASSERT_EQ(whole.events.size(), 1u);
  EXPECT_EQ(whole.video.size(), 5 * piece.size());
  EXPECT_EQ(e.refused(), 0u);
}

TEST(PssDemux, NothingAfterTheEndIsParsed) {
  const Bytes v = Payload(64, 7);
  Bytes with_end = v;
  // The sequence end code is part of the video payload, which is why the expected event counts 64
  // + 4 = 68 bytes.
  with_end.insert(with_end.end(), {0, 0, 1, 0xB7});
  struct Case {
    const char* label;
    bool program_end;
    std::vector<std::string> events;
  } cases[] = {{"program end", true, {"V64", "END"}}, {"sequence end", false, {"V!68"}}};
  for (const Case& c : cases) {
    qr::fixtures::PssWriter w;
    w.Pack();
    if (c.program_end) {
      w.Pes(0xE0, v.data(), v.size());
      w.ProgramEnd();
    } else {
      w.Pes(0xE0, with_end.data(), with_end.size());
    }
    // This packet lies behind the end in the same feed; it must be neither delivered nor left in
    // the buffer.
    w.Pes(0xE0, v.data(), v.size());
    Recorder r;
    PssDemux d(r);
    d.Append(w.bytes().data(), w.bytes().size());
    d.Process(false);
    EXPECT_TRUE(d.ended()) << c.label;
    EXPECT_EQ(d.buffered(), 0u) << c.label;
    // Feeding the whole stream again, pack included, must change nothing: the pack count stays at
    // 1.
    d.Append(w.bytes().data(), w.bytes().size());
    d.Process(false);
    EXPECT_EQ(r.events, c.events) << c.label;
    EXPECT_EQ(d.packs(), 1u) << c.label;
  }
}

TEST(PssDemux, BytesWithoutAStartCodeKeepTheirLastThree) {
  Recorder r;
  PssDemux d(r);
  const Bytes junk = {9, 9, 9, 9, 9, 0, 0};
  d.Append(junk.data(), junk.size());
  d.Process(false);
  // A start code is four bytes long, so up to three bytes at the end may begin one: here 9, 0, 0
  // stay and the first four go.
  EXPECT_EQ(d.buffered(), 3u);
  // The start code completes across the feeds.
  qr::fixtures::PssWriter w;
  w.Pack();
  // The pack's own first two zeros are left out, because the two kept from the junk take their
  // place.
  d.Append(w.bytes().data() + 2, w.bytes().size() - 2);
  d.Process(false);
  EXPECT_EQ(d.packs(), 1u);
  d.Append(junk.data(), 3);
  // No more bytes can follow the final pass, so even the last three are let go.
  d.Process(true);
  EXPECT_EQ(d.buffered(), 0u);
}

TEST(PssDemux, PayloadOffsets) {
  struct Case {
    const char* label;
    Bytes packet;
    // Counted from the start code's first byte and never beyond the packet: the MPEG-2 header
    // gives 9 + 3 = 12, while a header length of 200 in a 10-byte packet gives 10. For MPEG-1, 6 +
    // 2 stuffing bytes + 5 for the PTS give 13, and 6 + 2 for the buffer size + 10 for PTS and DTS
    // give 18.
    size_t offset;
  } cases[] = {
      {"too short", {0, 0, 1, 0xE0, 0, 0}, 6},
      {"MPEG-2 header", {0, 0, 1, 0xE0, 0, 9, 0x81, 0x80, 3, 1, 2, 3, 7}, 12},
      {"MPEG-2 header longer than the packet", {0, 0, 1, 0xE0, 0, 4, 0x80, 0, 200, 1}, 10},
      {"MPEG-1, no PTS", {0, 0, 1, 0xE0, 0, 3, 0x0F, 5, 6}, 7},
      {"MPEG-1 stuffing and a PTS", {0, 0, 1, 0xE0, 0, 8, 0xFF, 0xFF, 0x21, 0, 1, 0, 1, 5}, 13},
      {"MPEG-1 buffer size and PTS+DTS",
       {0, 0, 1, 0xE0, 0, 14, 0x40, 0, 0x31, 0, 1, 0, 1, 0x11, 0, 1, 0, 1, 5, 6}, 18},
      {"MPEG-1 plain byte", {0, 0, 1, 0xE0, 0, 2, 0x15, 6}, 6},
      {"MPEG-1 all stuffing", {0, 0, 1, 0xE0, 0, 2, 0xFF, 0xFF}, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PssDemux::ParsePesPayloadOffset(c.packet.data(), c.packet.size()), c.offset)
        << c.label;
  }
}

}  // namespace
}  // namespace orvo::ipu
