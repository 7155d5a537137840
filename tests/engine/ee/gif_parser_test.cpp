/*
 * Feeds hand-built packets to a GifParser and compares the recorded sink calls, as text, with the
 * expected list. The cases cover each data format, tags without data, and input that stops in the
 * middle of a quadword or a tag and goes on in a later call, perhaps on another path. The parser
 * can also handle runs of quadwords in bulk; random streams, cut at random places, check that this
 * makes the same calls as going one quadword at a time.
 */
#include "engine/ee/gif_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/ee/gif_test_kit.h"

namespace orvo::ee {
namespace {

using testkit::PacketWriter;
using testkit::RecordingGsSink;
using testkit::XyLow;
using Calls = std::vector<std::string>;

// The parser is built on `sink` and `regs`, so it is declared after them. Bulk handling is off
// unless a test asks for it.
struct Rig {
  explicit Rig(bool bulk = false) : parser(sink, regs, GifParserSettings{bulk}) {}
  void Feed(GifPath path, const std::vector<uint8_t>& bytes) {
    parser.ReceiveData(path, bytes.data(), bytes.size());
  }
  RecordingGsSink sink;
  GifRegs regs;
  GifParser parser;
};

// Tags written without descriptors have NREG 0, that is 16.
const char* const kEopTag = "OnTag nloop=0 eop=1 flg=0 nreg=16 path=3";

TEST(GifParser, EmptyTagWithEopEndsThePacket) {
  PacketWriter w;
  w.Tag({.nloop = 0, .eop = true, .regs = {0x5}});
  Rig rig;
  // ParseSpan() returns the bytes it consumed. It takes no path, and a parser that has not been
  // given one reports path 3.
  EXPECT_EQ(rig.parser.ParseSpan(w.bytes.data(), w.bytes.size()), 16u);
  EXPECT_EQ(rig.sink.calls, (Calls{"OnTag nloop=0 eop=1 flg=0 nreg=1 path=3", "EndOfPacket"}));
  EXPECT_FALSE(rig.regs.tag_open);
}

// A tag left open here would swallow the following tag as data. Fog 0x42, logged as 66, proves the
// next 16 bytes were read as a tag, and the single EndOfPacket belongs to that second one.
TEST(GifParser, EmptyTagWithoutEopClosesInEveryFormat) {
  for (uint8_t flg : {kGifPacked, kGifReglist, kGifImage, kGifDisabled}) {
    PacketWriter w;
    w.Tag({.nloop = 0, .flg = flg, .regs = {0x5}});
    w.Tag({.nloop = 1, .eop = true, .regs = {0xA}}).Qw(0, 0x42ull << 36);
    Rig rig;
    rig.Feed(kGifPath2, w.bytes);
    const std::string first = "OnTag nloop=0 eop=0 flg=" + std::to_string(flg) + " nreg=1 path=2";
    EXPECT_EQ(rig.sink.calls,
              (Calls{first, "OnTag nloop=1 eop=1 flg=0 nreg=1 path=2", "SetFog 66", "EndOfPacket"}))
        << "flg " << int(flg);
    EXPECT_FALSE(rig.regs.tag_open);
  }
}

// Only the last descriptor does anything and each quadword carries its own index, so "SetFog 15"
// appears only if all sixteen were stepped through in order.
TEST(GifParser, NregZeroReadsSixteenDescriptorsPerLoop) {
  std::vector<uint8_t> regs(16, kGifNop);
  regs[15] = kGifFog;
  PacketWriter w;
  w.Tag({.nloop = 1, .regs = regs});
  for (int i = 0; i < 16; ++i) w.Qw(0, uint64_t(i) << 36);
  w.Tag({.nloop = 0, .eop = true});
  Rig rig;
  rig.Feed(kGifPath3, w.bytes);
  EXPECT_EQ(rig.sink.calls, (Calls{"OnTag nloop=1 eop=0 flg=0 nreg=16 path=3", "SetFog 15",
                                   kEopTag, "EndOfPacket"}));
}

// Three values need (3 + 1) / 2 = 2 quadwords. The spare half, 0xD, must be dropped without a
// write, and the tag after it shows that the parser is still aligned.
TEST(GifParser, ReglistTakesTwoDescriptorsPerQuadwordAndPadsTheLast) {
  PacketWriter w;
  w.Tag({.nloop = 1, .eop = true, .flg = kGifReglist, .regs = {0x6, 0x8, 0x1}});
  w.Qw(0xA, 0xB).Qw(0xC, 0xD);
  w.Tag({.nloop = 0, .eop = true});
  Rig rig;
  rig.Feed(kGifPath3, w.bytes);
  EXPECT_EQ(rig.sink.calls,
            (Calls{"OnTag nloop=1 eop=1 flg=1 nreg=3 path=3", "WriteRegister 0x06 0xA",
                   "WriteRegister 0x08 0xB", "WriteRegister 0x01 0xC", "EndOfPacket", kEopTag,
                   "EndOfPacket"}));
}

TEST(GifParser, PackedXyz2HonoursAdcWhileAplusDKicks) {
  const uint64_t adc = 1ull << 47;
  PacketWriter w;
  w.Tag({.nloop = 1, .eop = true, .regs = {kGifXyz2, kGifAd, kGifAd, kGifAd}});
  // Coordinates are in sixteenths, so 0x20 and 0x30 are logged as 2 and 3. Bit 47 of the high half
  // keeps this vertex from kicking; the next quadword sends the same vertex as a register write,
  // which has no such bit and kicks.
  w.Qw(XyLow(0x20, 0x30), 9 | adc);
  w.Qw(0x20 | (0x30ull << 16) | (9ull << 32), 0x05);
  w.Qw(0x1, 0x1C).Qw(0x1, 0x0B);  // nothing at these addresses
  Rig rig;
  rig.Feed(kGifPath3, w.bytes);
  EXPECT_EQ(rig.sink.calls,
            (Calls{"OnTag nloop=1 eop=1 flg=0 nreg=4 path=3", "Vertex fog=0 kick=0 2 3 9",
                   "Vertex fog=0 kick=1 2 3 9", "EndOfPacket"}));
}

// With NLOOP 0 there is no data to trigger the write, so PRIM has to be written while the tag
// itself is handled, before the packet ends.
TEST(GifParser, PreWritesPrimWhenTheTagIsRead) {
  PacketWriter w;
  w.Tag({.nloop = 0, .eop = true, .pre = true, .prim = 0x123});
  Rig rig;
  rig.Feed(kGifPath1, w.bytes);
  EXPECT_EQ(rig.sink.calls, (Calls{"OnTag nloop=0 eop=1 flg=0 nreg=16 path=1",
                                   "WriteRegister 0x00 0x123", "EndOfPacket"}));
}

TEST(GifParser, ImageContinuesAcrossFinishPath3AndAnotherPath) {
  PacketWriter first, second;
  first.Tag({.nloop = 10, .eop = true, .flg = kGifImage}).Marked(0x10, 5);
  second.Marked(0x15, 5);
  Rig rig;
  rig.Feed(kGifPath3, first.bytes);
  rig.parser.FinishPath3();  // an unfinished image stays open
  EXPECT_TRUE(rig.regs.tag_open);
  // The open image goes on although the path changes from 3 to 1: no second OnTag is logged, and
  // the ten quadwords come out as 5 + 5.
  rig.Feed(kGifPath1, second.bytes);
  EXPECT_EQ(rig.sink.calls, (Calls{"OnTag nloop=10 eop=1 flg=2 nreg=16 path=3",
                                   "ImageData 5 first=0x10", "ImageData 5 first=0x15",
                                   "EndOfPacket"}));
  EXPECT_FALSE(rig.regs.tag_open);
  ASSERT_EQ(rig.sink.image_bytes.size(), 160u);
  // Marked() numbers the quadwords upwards, so the tenth starts with 0x10 + 9 = 0x19, which proves
  // that nothing was lost or repeated at the join.
  EXPECT_EQ(rig.sink.image_bytes[16 * 9], 0x19);
}

TEST(GifParser, DisabledFormatIsReadAsImageOfNloopQuadwords) {
  PacketWriter w;
  w.Tag({.nloop = 2, .flg = kGifDisabled}).Marked(0x40, 2);
  w.Tag({.nloop = 0, .eop = true});
  Rig rig;
  rig.Feed(kGifPath3, w.bytes);
  EXPECT_EQ(rig.sink.calls, (Calls{"OnTag nloop=2 eop=0 flg=3 nreg=16 path=3",
                                   "ImageData 2 first=0x40", kEopTag, "EndOfPacket"}));
}

TEST(GifParser, PartialQuadwordWaitsForTheRest) {
  PacketWriter w;
  w.Tag({.nloop = 1, .eop = true, .regs = {kGifFog}}).Qw(0, 0x12ull << 36);
  // 20 bytes are the tag and 4 bytes of the fog quadword. Those 4 have to be kept and joined with
  // the 12 in `tail` before the descriptor can be decoded.
  std::vector<uint8_t> head(w.bytes.begin(), w.bytes.begin() + 20);
  std::vector<uint8_t> tail(w.bytes.begin() + 20, w.bytes.end());
  Rig rig;
  rig.Feed(kGifPath2, head);
  EXPECT_EQ(rig.parser.pending_bytes(), 4u);
  EXPECT_EQ(rig.sink.calls, (Calls{"OnTag nloop=1 eop=1 flg=0 nreg=1 path=2"}));
  rig.Feed(kGifPath2, tail);
  EXPECT_EQ(rig.parser.pending_bytes(), 0u);
  EXPECT_EQ(rig.sink.calls,
            (Calls{"OnTag nloop=1 eop=1 flg=0 nreg=1 path=2", "SetFog 18", "EndOfPacket"}));
}

// The reverse of an image going on across paths: when PATH3 data follows an open PATH1 tag, both
// the tag and its 8 pending bytes are dropped. If either survived, the PATH3 tag would be taken as
// image data or read 8 bytes out of step.
TEST(GifParser, Path3TransferStartsAfreshFromATag) {
  PacketWriter open, restart;
  open.Tag({.nloop = 4, .flg = kGifImage}).Marked(0x01, 1);
  open.bytes.resize(open.bytes.size() + 8);  // half a quadword pending
  restart.Tag({.nloop = 0, .eop = true});
  Rig rig;
  rig.Feed(kGifPath1, open.bytes);
  EXPECT_EQ(rig.parser.pending_bytes(), 8u);
  rig.Feed(kGifPath3, restart.bytes);
  EXPECT_EQ(rig.sink.calls, (Calls{"OnTag nloop=4 eop=0 flg=2 nreg=16 path=1",
                                   "ImageData 1 first=0x01", kEopTag, "EndOfPacket"}));
  EXPECT_EQ(rig.parser.pending_bytes(), 0u);
  EXPECT_FALSE(rig.regs.tag_open);
}

TEST(GifParser, PausedBuffersUntilProcessBuffer) {
  PacketWriter w;
  w.Tag({.nloop = 0, .eop = true});
  Rig rig;
  rig.regs.paused = true;
  rig.Feed(kGifPath3, w.bytes);
  rig.Feed(kGifPath3, w.bytes);
  EXPECT_TRUE(rig.sink.calls.empty());
  // While paused, whole tags are held too, and a second call adds to the first: 16 + 16 bytes.
  EXPECT_EQ(rig.parser.pending_bytes(), 32u);
  EXPECT_FALSE(rig.parser.Idle());
  rig.parser.ProcessBuffer();  // still paused
  EXPECT_TRUE(rig.sink.calls.empty());
  rig.regs.paused = false;
  rig.parser.ProcessBuffer();
  EXPECT_EQ(rig.sink.calls, (Calls{kEopTag, "EndOfPacket", kEopTag, "EndOfPacket"}));
  EXPECT_TRUE(rig.parser.Idle());
}

// One of three loops has arrived, plus 5 loose bytes. Unlike an unfinished image, which stays
// open, this tag is closed and the loose bytes are discarded, so later data is not mistaken for
// the rest of it.
TEST(GifParser, FinishPath3ClosesWhatIsNotAnUnfinishedImage) {
  PacketWriter w;
  w.Tag({.nloop = 3, .regs = {kGifFog}}).Qw(0, 0);
  w.bytes.resize(w.bytes.size() + 5);
  Rig rig;
  rig.Feed(kGifPath3, w.bytes);
  ASSERT_TRUE(rig.regs.tag_open);
  rig.parser.FinishPath3();
  EXPECT_FALSE(rig.regs.tag_open);
  EXPECT_EQ(rig.parser.pending_bytes(), 0u);
  EXPECT_EQ(rig.sink.calls.back(), "Path3Finished");
}

// The result tells whether the tag is left open for data. The image tag is, so the span after it
// can begin directly with its two quadwords.
TEST(GifParser, AcceptTagReadsATagFromOutsideTheStream) {
  PacketWriter empty, image, data;
  empty.Tag({.nloop = 0, .eop = true});
  image.Tag({.nloop = 2, .flg = kGifImage});
  data.Marked(0x70, 2);
  Rig rig;
  EXPECT_FALSE(rig.parser.AcceptTag(empty.bytes.data()));
  EXPECT_FALSE(rig.regs.tag_open);
  EXPECT_TRUE(rig.parser.AcceptTag(image.bytes.data()));
  EXPECT_TRUE(rig.regs.tag_open);
  EXPECT_EQ(rig.parser.ParseSpan(data.bytes.data(), data.bytes.size()), 32u);
  EXPECT_EQ(rig.sink.calls, (Calls{kEopTag, "EndOfPacket", "OnTag nloop=2 eop=0 flg=2 nreg=16 path=3",
                                   "ImageData 2 first=0x70"}));
}

TEST(GifParser, CountsOnlyBoundLoopsOverBytesPresent) {
  // A huge NLOOP with a few quadwords: the parser consumes what is there and waits.
  PacketWriter w;
  w.Tag({.nloop = 0x7FFF, .regs = {kGifFog}}).Qw(0, 1ull << 36).Qw(0, 2ull << 36);
  for (bool bulk : {false, true}) {
    Rig rig(bulk);
    // The span holds the tag, one whole quadword and 13 bytes, 45 in all. 32 are consumed and one
    // loop is done; the bulk path must likewise stop at the bytes present rather than trust NLOOP.
    EXPECT_EQ(rig.parser.ParseSpan(w.bytes.data(), w.bytes.size() - 3), 32u);
    EXPECT_EQ(rig.regs.loop, 1u);
    EXPECT_TRUE(rig.regs.tag_open);
  }
}

// Random PACKED streams: tags of every class (triples, plain loops, A+D, undecoded
// descriptors), NLOOP 0 tags and now and then an IMAGE or REGLIST tag.
std::vector<uint8_t> RandomStream(std::mt19937& rng) {
  // Thirteen entries, matching pick(13) below. kKnown has ten, matching pick(10), and leaves out
  // 0x6, 0xB and 0xE, which would rule out bulk handling. Change a table and its count together.
  static const uint8_t kDescriptors[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0xA,
                                         0xB, 0xC, 0xD, 0xE, 0xF};
  auto pick = [&rng](uint32_t n) { return uint32_t(rng() % n); };
  PacketWriter w;
  int tags = 1 + pick(12);
  for (int t = 0; t < tags; ++t) {
    testkit::TagFields f;
    f.nloop = pick(8) == 0 ? 0 : 1 + pick(24);
    f.eop = pick(3) == 0;
    f.pre = pick(4) == 0;
    f.prim = uint16_t(pick(0x800));
    uint32_t kind = pick(10);
    if (kind < 4) {
      f.regs = {kGifSt, kGifRgbaq, uint8_t(pick(2) ? kGifXyz2 : kGifXyzf2)};
    } else if (kind < 7) {
      // Starts at 1 because an empty list is written as NREG 0 and read as sixteen, while the size
      // used for the data below would be 0.
      int nreg = 1 + pick(16);
      for (int i = 0; i < nreg; ++i) {
        static const uint8_t kKnown[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0xA, 0xC, 0xD, 0xF};
        f.regs.push_back(kKnown[pick(10)]);
      }
    } else {
      int nreg = 1 + pick(6);
      for (int i = 0; i < nreg; ++i) f.regs.push_back(kDescriptors[pick(13)]);
      if (kind == 9) f.flg = uint8_t(pick(2) ? kGifImage : kGifReglist);
    }
    w.Tag(f);
    size_t nreg = f.regs.size();
    // The data must be exactly as long as the tag claims, or the next tag would be read from the
    // wrong place. A REGLIST tag with 3 loops of 5 has 15 values and takes 8 quadwords.
    size_t quadwords = f.flg == kGifImage     ? f.nloop
                       : f.flg == kGifReglist ? (f.nloop * nreg + 1) / 2
                                              : f.nloop * nreg;
    for (size_t q = 0; q < quadwords; ++q) {
      uint64_t low = (uint64_t(rng()) << 32) | rng();
      uint64_t high = (uint64_t(rng()) << 32) | rng();
      if (pick(2)) high &= ~(0xFFull);  // A+D mostly to PRIM, which is passed on
      w.Qw(low, high);
    }
  }
  return w.bytes;
}

// Feeds the stream in pieces that end at `cuts`, which are ascending byte offsets, and returns a
// log that does not depend on where those cuts fell.
Calls Parse(const std::vector<uint8_t>& stream, const std::vector<size_t>& cuts, bool bulk) {
  Rig rig(bulk);
  size_t at = 0;
  for (size_t cut : cuts) {
    rig.parser.ReceiveData(kGifPath2, stream.data() + at, cut - at);
    at = cut;
  }
  rig.parser.ReceiveData(kGifPath2, stream.data() + at, stream.size() - at);
  // Image data arrives in pieces as it was cut: compare runs of ImageData by their bytes.
  Calls out;
  bool in_image = false;
  for (const std::string& call : rig.sink.calls) {
    bool image = call.rfind("ImageData", 0) == 0;
    // Only the first call of a run is kept, without its size, so two calls of 5 quadwords equal
    // one of 10. Images from separate tags stay apart because an OnTag lies between them.
    if (!image || !in_image) out.push_back(image ? "ImageData" : call);
    in_image = image;
  }
  uint64_t sum = 0;
  // Each byte's weight depends on its position, so swapped bytes change the sum as well. Unsigned
  // overflow simply wraps.
  for (uint8_t b : rig.sink.image_bytes) sum = sum * 131 + b;
  out.push_back("image " + std::to_string(rig.sink.image_bytes.size()) + " " + std::to_string(sum));
  return out;
}

// The reference is the uncut stream without bulk handling. The fixed seed makes a failing round
// repeatable.
TEST(GifParser, BulkPathMakesTheOneQuadwordPathsCalls) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> stream = RandomStream(rng);
    std::vector<size_t> cuts;
    size_t at = 0;
    while (at < stream.size()) {
      // Pieces are 1 to 200 bytes long, so most cuts fall inside a quadword. A cut at the very end
      // is left out, as the last piece already reaches it.
      at += 1 + rng() % 200;
      if (at < stream.size()) cuts.push_back(at);
    }
    Calls whole = Parse(stream, {}, false);
    Calls bulk = Parse(stream, cuts, true);
    // Comparing call by call first names the earliest difference; the size check after it catches
    // a log that merely stops short.
    for (size_t i = 0; i < std::min(bulk.size(), whole.size()); ++i) {
      ASSERT_EQ(bulk[i], whole[i]) << "round " << round << " call " << i;
    }
    ASSERT_EQ(bulk.size(), whole.size()) << "round " << round;
    // Cutting and bulk handling are also tried alone, which tells which of the two is at fault
    // when the combined run differs.
    ASSERT_EQ(Parse(stream, cuts, false), whole) << "round " << round;
    ASSERT_EQ(Parse(stream, {}, true), whole) << "round " << round;
  }
}

TEST(GifParser, BulkPathBatchesTriplesAndLoops) {
  PacketWriter w;
  w.Tag({.nloop = 4, .regs = {kGifSt, kGifRgbaq, kGifXyz2}});
  for (int i = 0; i < 12; ++i) w.Qw(0, 0);
  w.Tag({.nloop = 3, .regs = {kGifRgbaq, kGifXyzf2}});
  for (int i = 0; i < 6; ++i) w.Qw(0, 0);
  Rig rig(true);
  rig.Feed(kGifPath3, w.bytes);
  // Triples are counted per loop, 4 here, and other bulk loops separately, 3. The quadword count
  // is data only, 4 * 3 + 3 * 2 = 18, without the two tags, while receive_bytes includes them.
  EXPECT_EQ(rig.parser.stats().bulk_triples, 4u);
  EXPECT_EQ(rig.parser.stats().bulk_loops, 3u);
  EXPECT_EQ(rig.parser.stats().bulk_quadwords, 18u);
  EXPECT_EQ(rig.parser.stats().receive_calls[3], 1u);
  EXPECT_EQ(rig.parser.stats().receive_bytes[3], w.bytes.size());
}

}  // namespace
}  // namespace orvo::ee
