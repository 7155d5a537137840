// Local-to-local copies against the GS's own rule, pixel by pixel in its order through
// WriteStream: whichever path a copy takes (whole blocks, pixels straight into memory), the
// memory and every page record end as the rule leaves them.
#include "engine/gs/local_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/gs/transfer_engine.h"

namespace orvo::gs {
namespace {

// The rule: every pixel in order, read in the source's 32- or 16-bit arrangement, written in
// the destination's through WriteStream.
void ReferenceCopy(VramImage& image, const LocalCopyRect& r) {
  // Only the pixel size picks the arrangement, so depth modes are addressed as plain colour on
  // both sides.
  const Psm from_mode = Is16BitMode(r.spsm) ? kPsmCt16 : kPsmCt32;
  const Psm to_mode = Is16BitMode(r.dpsm) ? kPsmCt16 : kPsmCt32;
  const uint32_t read = Is16BitMode(r.spsm) ? 2 : 4;
  const bool bits24 = r.dpsm == kPsmCt24 || r.dpsm == kPsmZ24;
  // A 24-bit destination gets three bytes per pixel, which leaves the fourth byte of each word in
  // memory as it was.
  const uint32_t write = Is16BitMode(r.dpsm) ? 2 : bits24 ? 3 : 4;
  for (uint32_t rr = 0; rr < r.rrh; ++rr) {
    // Bit 0 of dir reverses the rows and bit 1 the columns. The order matters when the rectangles
    // overlap, since later reads see earlier writes. With dir 3 and 64 x 40 pixels, the first
    // pixel copied is column 63 of row 39.
    const uint32_t row = (r.dir & 1) ? r.rrh - 1 - rr : rr;
    for (uint32_t cc = 0; cc < r.rrw; ++cc) {
      const uint32_t col = (r.dir & 2) ? r.rrw - 1 - cc : cc;
      const uint32_t from = PsmLayout::PixelByteAddress(from_mode, r.ssax + col, r.ssay + row,
                                                        r.sbp / 256, r.sbw / 64);
      // The zeros fill the upper half when a 16-bit pixel goes into 32 bits; in the other
      // direction only the low two bytes are written.
      uint8_t pixel[4] = {0, 0, 0, 0};
      for (uint32_t b = 0; b < read; ++b) {
        // The mask is applied to each byte, so a read past the end of memory continues at its
        // start.
        pixel[b] = image.memory()[(from + b) & VramImage::kAddressMask];
      }
      const uint32_t to = PsmLayout::PixelByteAddress(to_mode, r.dsax + col, r.dsay + row,
                                                      r.dbp / 256, r.dbw / 64);
      image.WriteStream(to, pixel, write);
    }
  }
}

// The generator's sequence depends only on the seed, so two calls with one seed give equal images.
// Writes are settled before returning, so that the copy under test starts with none left over from
// the fill.
std::unique_ptr<VramImage> RandomImage(uint32_t seed) {
  auto image = std::make_unique<VramImage>();
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(VramImage::kBytes);
  for (uint8_t& b : bytes) b = uint8_t(rng());
  image->WriteStream(0, bytes.data(), bytes.size());
  image->SettleWrites();
  return image;
}

class CountWrites : public VramObserver {
 public:
  void OnStreamWrite(uint32_t, const uint8_t*, size_t) override { ++writes; }
  uint64_t writes = 0;
};

TEST(LocalCopy, EveryPathEndsAsThePixelRule) {
  struct Case {
    const char* label;
    LocalCopyRect r;
    LocalCopyPath path;
  };
  // Takes bases in 256-byte blocks and widths in units of 64 pixels, and turns them into the bytes
  // and pixels that LocalCopyRect holds: base 8192 becomes 2 MiB and width 16 becomes 1024 pixels.
  const auto rect = [](uint32_t sbp, uint32_t sbw, Psm spsm, uint32_t dbp, uint32_t dbw, Psm dpsm,
                       uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t w, uint32_t h,
                       uint8_t dir = 0) {
    LocalCopyRect r;
    r.sbp = sbp * 256;
    r.sbw = sbw * 64;
    r.spsm = spsm;
    r.dbp = dbp * 256;
    r.dbw = dbw * 64;
    r.dpsm = dpsm;
    r.ssax = sx;
    r.ssay = sy;
    r.dsax = dx;
    r.dsay = dy;
    r.rrw = w;
    r.rrh = h;
    r.dir = dir;
    return r;
  };
  // The block cases keep the pixel storage size and the offset inside a block equal on both sides:
  // 3, 5 and 11, 13 are both 3, 5 in an 8 x 8 block. The pixel cases break one of these, overlap
  // themselves or wrap. In the last one, nine full page rows of 63 pages already need 567 pages,
  // while 4 MiB holds 512.
  const Case cases[] = {
      {"half the memory onto the other half", rect(0, 16, kPsmCt32, 8192, 16, kPsmCt32, 0, 0, 0, 0,
                                                   1024, 512), LocalCopyPath::kBlocks},
      {"whole pages, the source base inside a page",
       rect(8, 2, kPsmCt32, 4096, 2, kPsmCt32, 0, 0, 0, 0, 128, 64), LocalCopyPath::kBlocks},
      {"edges of part blocks", rect(32, 2, kPsmCt32, 4096, 3, kPsmCt32, 3, 5, 11, 13, 37, 29),
       LocalCopyPath::kBlocks},
      {"right to left, bottom up", rect(0, 2, kPsmCt32, 4096, 2, kPsmCt32, 0, 0, 8, 8, 64, 40, 3),
       LocalCopyPath::kBlocks},
      {"into 24 bits", rect(0, 4, kPsmCt32, 2048, 4, kPsmCt24, 0, 0, 0, 0, 200, 100),
       LocalCopyPath::kBlocks},
      {"into 24-bit depth", rect(0, 4, kPsmZ32, 2048, 4, kPsmZ24, 8, 0, 0, 8, 100, 100),
       LocalCopyPath::kBlocks},
      {"16 bits", rect(0, 4, kPsmCt16, 4096, 4, kPsmCt16S, 16, 8, 0, 0, 250, 90),
       LocalCopyPath::kBlocks},
      {"16 into 32 bits", rect(0, 4, kPsmCt16, 4096, 4, kPsmCt32, 0, 0, 0, 0, 120, 70),
       LocalCopyPath::kPixels},
      {"32 into 16 bits", rect(0, 4, kPsmCt32, 4096, 4, kPsmZ16, 0, 0, 0, 0, 120, 70),
       LocalCopyPath::kPixels},
      {"offsets inside the block differ", rect(0, 4, kPsmCt32, 4096, 4, kPsmCt32, 1, 0, 0, 0, 99,
                                               50), LocalCopyPath::kPixels},
      {"onto itself one row down, bottom up", rect(0, 1, kPsmCt32, 0, 1, kPsmCt32, 0, 0, 0, 1, 64,
                                                   90, 1), LocalCopyPath::kPixels},
      {"onto itself one block right", rect(0, 2, kPsmCt32, 0, 2, kPsmCt32, 0, 0, 8, 0, 64, 64),
       LocalCopyPath::kPixels},
      {"round the memory more than once", rect(0, 1, kPsmCt32, 100, 63, kPsmCt32, 0, 0, 0, 0, 4095,
                                               300), LocalCopyPath::kPixels},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto expected = RandomImage(seed);
    // The seed moves on only after the second image, so both sides of a case start equal and the
    // next case gets other contents.
    auto got = RandomImage(seed++);
    ReferenceCopy(*expected, c.r);
    EXPECT_EQ(CopyLocal(*got, c.r), c.path);
    ASSERT_EQ(std::memcmp(expected->memory(), got->memory(), VramImage::kBytes), 0);
    for (uint32_t p = 0; p < VramImage::kPages; ++p) {
      // The page records are compared as the copy left them, before SettleWrites runs on either
      // image.
      ASSERT_EQ(got->page(p).line_mask, expected->page(p).line_mask) << p;
      ASSERT_EQ(got->page(p).revision, expected->page(p).revision) << p;
      ASSERT_EQ(got->page(p).author, expected->page(p).author) << p;
    }
    // A block copy has to count as many stream writes as the reference, which makes one for each
    // pixel.
    EXPECT_EQ(got->counters().stream_writes, expected->counters().stream_writes);
    // Settling both images after equal histories must also leave equal stamps and an equal
    // signature over the whole memory.
    expected->SettleWrites();
    got->SettleWrites();
    EXPECT_EQ(got->stamp_counter(), expected->stamp_counter());
    EXPECT_EQ(got->ViewSignature(VramImage::Span::Of(0, VramImage::kBytes - 1)),
              expected->ViewSignature(VramImage::Span::Of(0, VramImage::kBytes - 1)));
  }

  // With an observer every pixel goes through WriteStream, so the observer sees each write.
  for (const Case* c : {&cases[0], &cases[9]}) {
    SCOPED_TRACE(c->label);
    auto expected = RandomImage(99);
    auto observed = RandomImage(99);
    CountWrites observer;
    // The observer is attached after the random fill, so it counts the writes of the copy alone.
    // The two cases would otherwise take the block path and the pixel path.
    observed->SetObserver(&observer);
    ReferenceCopy(*expected, c->r);
    EXPECT_EQ(CopyLocal(*observed, c->r), LocalCopyPath::kObserved);
    // One call per pixel is expected: 1024 x 512 is 524,288 for the first case and 99 x 50 is
    // 4,950 for the other.
    EXPECT_EQ(observer.writes, uint64_t(c->r.rrw) * c->r.rrh);
    EXPECT_EQ(std::memcmp(expected->memory(), observed->memory(), VramImage::kBytes), 0);
  }
}

}  // namespace
}  // namespace orvo::gs
