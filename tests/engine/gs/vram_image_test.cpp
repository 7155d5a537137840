/*
 * Checks the records a VramImage keeps for each 8 KiB page beside the bytes themselves. Writes
 * mark lines and raise revisions, settling turns those marks into stamps, and staged deposits are
 * committed or dropped by comparing stamps. GPU writes leave row bands on the pages instead. The
 * last test covers the PageRecord arithmetic that turns byte ranges into rows, rectangles and
 * whole pages.
 */
#include "engine/gs/vram_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/gs/gsdl_format.h"

namespace orvo::gs {
namespace {

using Span = VramImage::Span;

TEST(VramImage, PagesOf) {
  struct Case {
    uint32_t start, length, first, count;
  };
  // 0x1FFF with length 2 touches the last byte of page 0 and the first of page 1. An empty span
  // still reports its first page, with count 0. In the last case start plus length would overflow
  // 32 bits, yet the count must stop at 512.
  const Case cases[] = {
      {0x1FFF, 2, 0, 2},
      {0x3FE000, 0x4000, 511, 2},  // the second page is page 0
      {0x2000, 0, 1, 0},
      {0, 0x2000, 0, 1},
      {0x100, 0xFFFFFFFF, 0, 512},  // at most every page
  };
  for (const Case& c : cases) {
    uint32_t first = 99, count = 99;
    VramImage::PagesOf(Span::Of(c.start, c.length), &first, &count);
    EXPECT_EQ(first, c.first) << c.start;
    EXPECT_EQ(count, c.count) << c.start;
  }
}

TEST(VramImage, WriteStreamMarksLinesAndRevisions) {
  auto image = std::make_unique<VramImage>();
  std::vector<uint8_t> bytes(300, 0xAB);
  image->WriteStream(0x4000 + 100, bytes.data(), bytes.size());
  const PageRecord& page = image->page(2);
  EXPECT_EQ(page.line_mask, 0xFu);  // lines 0-3
  EXPECT_EQ(page.revision, 1u);
  EXPECT_EQ(page.author, PageRecord::kStream);
  EXPECT_EQ(image->memory()[0x4000 + 100], 0xAB);
  EXPECT_EQ(image->memory()[0x4000 + 400], 0);
  EXPECT_EQ(image->counters().stream_writes, 1u);

  // Across a page boundary and past the end of the memory: two chunks, wrapped.
  image->WriteStream(0x3FFFFF, bytes.data(), 2);
  EXPECT_EQ(image->memory()[0x3FFFFF], 0xAB);
  EXPECT_EQ(image->memory()[0], 0xAB);
  EXPECT_EQ(image->page(511).line_mask, 1ull << 63);
  EXPECT_EQ(image->page(0).line_mask, 1u);

  image->NoteWriteNoBytes(0x6000 + 8100, 200);  // line 63 of page 3 and line 0 of page 4
  EXPECT_EQ(image->page(3).line_mask, 1ull << 63);
  EXPECT_EQ(image->page(4).line_mask, 1u);
  // A write without bytes marks lines but leaves the revision alone, and it does not count as a
  // stream write. The write across the end of the memory counted once although it was split in
  // two.
  EXPECT_EQ(image->page(3).revision, 0u);
  EXPECT_EQ(image->counters().stream_writes, 2u);
}

TEST(VramImage, SettleStampsOnlyWrittenPages) {
  auto image = std::make_unique<VramImage>();
  image->SettleWrites();
  EXPECT_EQ(image->stamp_counter(), 0u);
  uint8_t b = 1;
  image->WriteStream(0x2000 * 7 + 5, &b, 1);
  image->SettleWrites();
  EXPECT_EQ(image->stamp_counter(), 1u);
  EXPECT_EQ(image->counters().settles, 1u);
  for (uint32_t p = 0; p < VramImage::kPages; ++p) {
    EXPECT_EQ(image->page(p).stamp, p == 7 ? 1u : 0u) << p;
  }
  EXPECT_EQ(image->page(7).line_mask, 0u);
  // The first settle cleared the line mask, so settling again finds nothing and the stamp counter
  // stays put.
  image->SettleWrites();
  EXPECT_EQ(image->stamp_counter(), 1u);

  EXPECT_EQ(image->NoteStreamWrite(Span::Of(0x2000, 0)), 1u);  // empty: unchanged
  // One byte more than a page reaches into page 2. Both pages share the single new stamp, without
  // waiting for a settle.
  EXPECT_EQ(image->NoteStreamWrite(Span::Of(0x2000, 0x2001)), 2u);
  EXPECT_EQ(image->page(1).stamp, 2u);
  EXPECT_EQ(image->page(2).stamp, 2u);
  EXPECT_EQ(image->page(3).stamp, 0u);
}

TEST(VramImage, DepositsCommitUnlessOvertaken) {
  auto image = std::make_unique<VramImage>();
  uint8_t old_byte = 0x11, deposit = 0x22;
  image->WriteStream(0x2000, &old_byte, 1);
  image->SettleWrites();  // page 1 stamp 1
  // The last argument is the stamp the deposit was made at. Page 1 already has stamp 1, newer than
  // 0, so this deposit is stale; page 4 has stamp 0, so the one made at 5 is committed.
  image->StageDeposit(0x2000, &deposit, 1, 0);  // older than the page
  image->StageDeposit(0x8000, &deposit, 1, 5);  // page 4, never written
  EXPECT_EQ(image->pending_deposit_pages(), 2u);
  uint8_t view[2];
  // ReadView overlays deposits still pending, while ReadMirror returns only what is in memory, so
  // the two differ until the settle.
  image->ReadView(0x8000, 1, view);
  EXPECT_EQ(view[0], 0x22);
  image->ReadMirror(0x8000, 1, view);
  EXPECT_EQ(view[0], 0);
  image->SettleWrites();
  EXPECT_EQ(image->memory()[0x2000], 0x11);  // dropped: the memory keeps its bytes
  EXPECT_EQ(image->memory()[0x8000], 0x22);
  EXPECT_EQ(image->counters().stale_deposits, 1u);
  EXPECT_EQ(image->counters().deposits_committed, 1u);
  EXPECT_EQ(image->page(4).commit_stamp, 1u);
  EXPECT_EQ(image->pending_deposit_pages(), 0u);
}

TEST(VramImage, ResetZeroesOnlyTouchedPages) {
  auto image = std::make_unique<VramImage>();
  uint8_t b = 7;
  image->WriteStream(0x2000, &b, 1);
  image->memory()[0x10] = 9;  // put there without a record
  image->Reset();
  EXPECT_EQ(image->memory()[0x2000], 0);
  // Page 0 has no write record, so Reset leaves it alone; whoever writes through memory() has to
  // clear those bytes separately.
  EXPECT_EQ(image->memory()[0x10], 9);
  EXPECT_EQ(image->page(1).revision, 0u);
  EXPECT_EQ(image->stamp_counter(), 0u);
  EXPECT_EQ(image->counters().stream_writes, 0u);
}

TEST(VramImage, GpuBandsAndReaders) {
  auto image = std::make_unique<VramImage>();
  image->NoteGpuElided(Span::Of(0, 0x4000), 77, 4, 8);
  // The second band merges with the first into one range from 4 to 12, which also takes in the gap
  // between 8 and 10.
  image->NoteGpuElided(Span::Of(0, 1), 77, 10, 12);
  EXPECT_EQ(image->page(0).band_first, 4);
  EXPECT_EQ(image->page(0).band_end, 12);
  EXPECT_EQ(image->page(1).author, PageRecord::kGpu);
  image->ReaderPagesSeed(Span::Of(0x2000, 1));
  // Page 1 is the seeded reader page. A span of 0x2001 bytes reaches its first byte, one of 0x2000
  // stops just short.
  EXPECT_TRUE(image->NeedsEagerDeposit(Span::Of(0, 0x2001)));
  EXPECT_FALSE(image->NeedsEagerDeposit(Span::Of(0, 0x2000)));
  image->ReaderTouch(Span::Of(0, 0x6000));
  EXPECT_EQ(image->counters().reader_touches, 2u);
  EXPECT_EQ(image->AssertNoStaleAtSave(), 2u);
  EXPECT_EQ(image->counters().bands_cleared_at_save, 2u);
  EXPECT_FALSE(image->page(0).band_valid);
  image->NoteCpuWrite(Span::Of(0, 1));
  EXPECT_EQ(image->page(0).author, PageRecord::kStream);
}

TEST(VramImage, ViewSignatureHashesPagesAndRevisions) {
  auto image = std::make_unique<VramImage>();
  EXPECT_EQ(image->ViewSignature(Span::Of(0, 0)), GsdlFormat::kBasis);
  // The signature hashes the page number and the revision, not the contents, so rewriting a page
  // with identical bytes still changes it. An empty span hashes nothing and yields the basis.
  uint8_t words[16] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};  // page 1, revision 1
  uint8_t b = 0;
  image->WriteStream(0x2000, &b, 1);
  EXPECT_EQ(image->ViewSignature(Span::Of(0x2000, 1)), GsdlFormat::Fnv1a(words, 16));
}

TEST(PageRecord, BandFolding) {
  int32_t first = 0, end = 0;
  // Rows of 256 bytes from 0x1000, 10 rows; the range covers bytes 300..900 of the buffer.
  EXPECT_TRUE(PageRecord::FoldByteRangeToBand(0x1000 + 300, 600, 0x1000, 64, 4, 10, false, &first,
                                              &end));
  // Relative to the buffer the range is bytes 300 to 899: it starts in row 1 (256 to 511) and ends
  // in row 3 (768 to 1023), and the end is exclusive. Repeating the call returns false because the
  // band already covers those rows.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(end, 4);
  EXPECT_FALSE(PageRecord::FoldByteRangeToBand(0x1000 + 300, 600, 0x1000, 64, 4, 10, false,
                                               &first, &end));  // no change
  EXPECT_FALSE(PageRecord::FoldByteRangeToBand(0, 0x100, 0x1000, 64, 4, 10, false, &first, &end));
  // With the flag set, a single byte widens the band to all 10 rows.
  EXPECT_TRUE(PageRecord::FoldByteRangeToBand(0x1000, 1, 0x1000, 64, 4, 10, true, &first, &end));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 10);

  int32_t a, b;
  EXPECT_TRUE(PageRecord::ClampToRowBand(-5, 50, 20, &a, &b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 20);
  // Rows 30 to 50 lie wholly below a 20-row buffer, so nothing remains after clamping.
  EXPECT_FALSE(PageRecord::ClampToRowBand(30, 50, 20, &a, &b));

  uint32_t x0, y0, x1, y1;
  // A 640-pixel buffer (10 pages a row): the range is pages 12 and 13, in the second page row.
  ASSERT_TRUE(PageRecord::FoldByteRangeToPageRect(12 * 8192, 2 * 8192, 0, 640, kPsmCt32, 640,
                                                  448, &x0, &y0, &x1, &y1));
  // Page 12 is column 2 of page row 1, and a page is 64 x 32 pixels, so x runs from 2 * 64 to 4 *
  // 64.
  EXPECT_EQ(x0, 128u);
  EXPECT_EQ(x1, 256u);
  EXPECT_EQ(y0, 32u);
  EXPECT_EQ(y1, 64u);
  // Page 9 ends the first page row and page 10 begins the second, so one rectangle has to span the
  // full width, here clipped to 600 pixels.
  ASSERT_TRUE(PageRecord::FoldByteRangeToPageRect(9 * 8192, 2 * 8192, 0, 640, kPsmCt32, 600, 448,
                                                  &x0, &y0, &x1, &y1));
  EXPECT_EQ(x0, 0u);
  EXPECT_EQ(x1, 600u);  // two page rows: the whole width
  EXPECT_FALSE(PageRecord::FoldByteRangeToPageRect(0, 1, 0, 100, kPsmCt32, 640, 448, &x0, &y0,
                                                   &x1, &y1));

  uint32_t p0, p1;
  // Rows 10 to 100 contain only the page rows 32 to 64 and 64 to 96 completely. The buffer starts
  // at page 1 with 10 pages a row, which gives pages 11 to 30, both included. Rows 10 to 40
  // contain no complete page row, hence the false below.
  ASSERT_TRUE(PageRecord::FullyCoveredPages(kPsmCt32, 0x2000, 640, 640, 10, 100, &p0, &p1));
  EXPECT_EQ(p0, 1u + 10u);      // page rows 1 and 2
  EXPECT_EQ(p1, 1u + 30u - 1);
  EXPECT_FALSE(PageRecord::FullyCoveredPages(kPsmCt32, 0, 640, 640, 10, 40, &p0, &p1));
  EXPECT_EQ(PageRecord::PageHeightForPsm(kPsmCt16S), 64u);
}

}  // namespace
}  // namespace orvo::gs
