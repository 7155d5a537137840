/*
 * Drives the transfer engine the way a GS packet stream does: registers 0x50 to 0x52 describe a
 * rectangle, 0x53 starts the transfer, and image words follow. Results are checked in three
 * places: the bytes in the image, the writes announced to an observer, and the jobs pushed to a
 * sink. A Rig ties a fresh image, observer and engine together for each test. Register values
 * persist between transfers, so several tests rewrite just the ones that change.
 */
#include "engine/gs/transfer_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/gs/gsdl_format.h"

namespace orvo::gs {
namespace {

struct StreamWrite {
  uint32_t address;
  size_t length;
};

// Keeps writes that carry bytes apart from those announced without any, so a test can tell which
// path the engine took.
class RecordingObserver : public VramObserver {
 public:
  void OnStreamWrite(uint32_t address, const uint8_t*, size_t length) override {
    writes.push_back({address, length});
  }
  void OnWriteNoBytes(uint32_t address, size_t length) override {
    no_bytes.push_back({address, length});
  }
  std::vector<StreamWrite> writes, no_bytes;
};

class RecordingSink : public TransferJobSink {
 public:
  bool Push(const JobRecord& job, const uint8_t* data) override {
    jobs.push_back(job);
    // The bytes are copied during the call, so later checks do not depend on the engine's buffer.
    // A job without data still adds an empty entry, which keeps both vectors on the same index.
    data_of.emplace_back(data ? std::vector<uint8_t>(data, data + job.data_length)
                              : std::vector<uint8_t>());
    return true;
  }
  std::vector<JobRecord> jobs;
  std::vector<std::vector<uint8_t>> data_of;
};

// Addresses are in blocks and widths in 64-pixel units. Nothing is masked, so a value too large
// for its field would spill into the next one. Each field is widened to 64 bits before the shift,
// since most shifts would overflow 32 bits.
uint64_t Bitbltbuf(uint32_t sbp, uint32_t sbw, Psm spsm, uint32_t dbp, uint32_t dbw, Psm dpsm) {
  return uint64_t(sbp) | (uint64_t(sbw) << 16) | (uint64_t(spsm) << 24) | (uint64_t(dbp) << 32) |
         (uint64_t(dbw) << 48) | (uint64_t(dpsm) << 56);
}
uint64_t Trxpos(uint32_t sx, uint32_t sy, uint32_t dx, uint32_t dy, uint32_t dir = 0) {
  return uint64_t(sx) | (uint64_t(sy) << 16) | (uint64_t(dx) << 32) | (uint64_t(dy) << 48) |
         (uint64_t(dir) << 59);
}
uint64_t Trxreg(uint32_t w, uint32_t h) { return uint64_t(w) | (uint64_t(h) << 32); }

// The image is declared before the engine because the engine is built on a reference to it;
// members are destroyed in reverse, so the image also outlives the engine.
struct Rig {
  Rig() { image->SetObserver(&observer); }
  // A host-to-local upload into (dbp blocks, dbw) at (dx, dy).
  void Upload(Psm psm, uint32_t dbp, uint32_t dbw, uint32_t dx, uint32_t dy, uint32_t w,
              uint32_t h, const std::vector<uint8_t>& data) {
    ASSERT_TRUE(engine.WriteRegister(0x50, Bitbltbuf(0, 0, 0, dbp, dbw, psm)));
    ASSERT_TRUE(engine.WriteRegister(0x51, Trxpos(0, 0, dx, dy)));
    ASSERT_TRUE(engine.WriteRegister(0x52, Trxreg(w, h)));
    ASSERT_TRUE(engine.WriteRegister(0x53, 0));
    engine.WriteImage(data.data(), data.size());
  }
  uint32_t Word(Psm psm, uint32_t x, uint32_t y, uint32_t dbp, uint32_t dbw) const {
    // Reads 32 bits whatever the mode, which is how the tests see the fourth byte of a PSMCT24
    // pixel.
    return bytes::Load32(image->memory() + PsmLayout::PixelByteAddress(psm, x, y, dbp, dbw));
  }
  std::unique_ptr<VramImage> image = std::make_unique<VramImage>();
  RecordingObserver observer;
  TransferEngine engine{*image};
};

std::vector<uint8_t> Words32(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> out(pixels.size() * 4);
  for (size_t i = 0; i < pixels.size(); ++i) bytes::Store32(&out[4 * i], pixels[i]);
  return out;
}

TEST(TransferEngine, RefusesOtherRegisters) {
  Rig rig;
  // 0x55 and 0x4F lie just outside the accepted range. All bits are set so that a wrongly decoded
  // value would show up in the registers or counters.
  EXPECT_FALSE(rig.engine.WriteRegister(0x55, ~0ull));
  EXPECT_FALSE(rig.engine.WriteRegister(0x4F, ~0ull));
  EXPECT_EQ(rig.engine.registers().rrw, 0);
  EXPECT_EQ(rig.engine.counters().trxdir_writes, 0u);
  EXPECT_EQ(rig.image->stamp_counter(), 0u);
}

TEST(TransferEngine, RegisterFields) {
  Rig rig;
  ASSERT_TRUE(rig.engine.WriteRegister(0x50, Bitbltbuf(0x3FFF, 63, kPsmT8, 2, 10, kPsmZ16S)));
  // Bit 61 lies just above the two direction bits, and bit 12 in the next write just above the
  // 12-bit width; both must be dropped. The checks below also show the units changing: block 2
  // becomes byte 512 and width 10 becomes 640 pixels.
  ASSERT_TRUE(rig.engine.WriteRegister(0x51, Trxpos(2047, 5, 6, 2047, 3) | (1ull << 61)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x52, Trxreg(4095, 4095) | (1ull << 12)));
  const TransferEngine::Registers& r = rig.engine.registers();
  EXPECT_EQ(r.sbp, 0x3FFFu * 256);
  EXPECT_EQ(r.sbw, 63u * 64);
  EXPECT_EQ(r.spsm, kPsmT8);
  EXPECT_EQ(r.dbp, 512u);
  EXPECT_EQ(r.dbw, 640u);
  EXPECT_EQ(r.dpsm, kPsmZ16S);
  EXPECT_EQ(r.ssax, 2047);
  EXPECT_EQ(r.dsay, 2047);
  EXPECT_EQ(r.dir, 3);
  EXPECT_EQ(r.rrw, 4095);
  EXPECT_EQ(rig.engine.counters().bitbltbuf_writes, 1u);
}

TEST(TransferEngine, SmallUploadIsOneWholeColumnWrite) {
  Rig rig;
  std::vector<uint32_t> pixels(16);
  for (uint32_t i = 0; i < 16; ++i) pixels[i] = 0x01020300 + i;
  rig.Upload(kPsmCt32, 0, 1, 0, 0, 8, 2, Words32(pixels));
  // The 8 x 2 pixels of four bytes fill one 64-byte column, so they must arrive as a single write
  // rather than one per pixel. Two pixels fit in a word, which makes 8 words.
  ASSERT_EQ(rig.observer.writes.size(), 1u);
  EXPECT_EQ(rig.observer.writes[0].address, 0u);
  EXPECT_EQ(rig.observer.writes[0].length, 64u);
  // Pixel (5, 1) is number 1 * 8 + 5 = 13 of the stream.
  EXPECT_EQ(rig.Word(kPsmCt32, 5, 1, 0, 1), 0x01020300u + 13);
  EXPECT_FALSE(rig.engine.armed());
  EXPECT_EQ(rig.engine.counters().uploads_finished, 1u);
  EXPECT_EQ(rig.engine.counters().image_words, 8u);
}

TEST(TransferEngine, Psmct24KeepsTheFourthByteAndCopiesOpaque) {
  Rig rig;
  RecordingSink sink;
  rig.engine.SetJobSink(&sink);
  std::vector<uint32_t> pixels = {0xFF112233, 0x00445566, 0x12000000, 0x00ABCDEF};
  rig.Upload(kPsmCt24, 4, 1, 0, 0, 2, 2, Words32(pixels));
  // Memory gets 0x80 in the fourth byte whatever the upload carried, here 0xFF and, in the third
  // pixel, 0x12.
  EXPECT_EQ(rig.Word(kPsmCt24, 0, 0, 4, 1), 0x80112233u);
  EXPECT_EQ(rig.Word(kPsmCt24, 0, 1, 4, 1), 0x80000000u);
  // The memory write is pushed before the picture. Its values are the byte address, 4 * 256, and
  // the length, 2 * 2 pixels of 4 bytes = 16.
  ASSERT_EQ(sink.jobs.size(), 2u);
  EXPECT_EQ(sink.jobs[0].kind, kJobMemoryWrite);
  EXPECT_EQ(sink.jobs[0].values[0], 4u * 256);
  EXPECT_EQ(sink.jobs[0].values[1], 16u);
  EXPECT_EQ(sink.jobs[1].kind, kJobUploadPicture);
  const std::vector<uint8_t>& rgba = sink.data_of[1];
  ASSERT_EQ(rgba.size(), 16u);
  EXPECT_EQ(rgba[0], 0x33);
  // The picture handed to the sink is opaque, unlike the bytes in memory, where the fourth byte is
  // 0x80.
  for (int p = 0; p < 4; ++p) EXPECT_EQ(rgba[4 * p + 3], 255) << p;
  EXPECT_EQ(sink.jobs[1].data_hash, GsdlFormat::Fnv1aSampled(rgba.data(), rgba.size()));
  EXPECT_EQ(rig.engine.last_upload(), rgba);
}

TEST(TransferEngine, Psmt4RecordsWritesWithoutBytes) {
  Rig rig;
  rig.Upload(kPsmT4, 0, 2, 0, 0, 32, 2, std::vector<uint8_t>(32, 0xFF));
  EXPECT_TRUE(rig.observer.writes.empty());
  // One note per pixel, 32 * 2 = 64. The memory stays zero, yet the page is still marked as
  // written by the stream and settled.
  EXPECT_EQ(rig.observer.no_bytes.size(), 64u);
  for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(rig.image->memory()[i], 0) << i;
  EXPECT_EQ(rig.image->page(0).author, PageRecord::kStream);
  EXPECT_EQ(rig.image->counters().settles, 1u);
}

TEST(TransferEngine, SurplusDataRestartsTheRectangle) {
  Rig rig;
  // 2 x 1 pixels, three words: the second word lands on the rectangle again, then the third.
  std::vector<uint32_t> pixels = {1, 2, 3, 4, 5, 6};
  rig.Upload(kPsmCt32, 0, 1, 10, 20, 2, 1, Words32(pixels));
  EXPECT_EQ(rig.Word(kPsmCt32, 10, 20, 0, 1), 5u);
  EXPECT_EQ(rig.Word(kPsmCt32, 11, 20, 0, 1), 6u);
  EXPECT_EQ(rig.Word(kPsmCt32, 12, 20, 0, 1), 0u);
  // Each word fills the 2 x 1 rectangle completely, so three words count as three finished
  // uploads.
  EXPECT_EQ(rig.engine.counters().uploads_finished, 3u);
  // Bytes short of a word are ignored.
  std::vector<uint8_t> tail(7, 0xEE);
  rig.engine.WriteImage(tail.data(), tail.size());
  EXPECT_EQ(rig.Word(kPsmCt32, 10, 20, 0, 1), 5u);
}

TEST(TransferEngine, WordsEndingTheRectangleDropTheirRest) {
  Rig rig;
  // 3 x 1 in PSMCT16 takes one word of four pixels: the fourth pixel is dropped.
  std::vector<uint8_t> word(8);
  // The lowest 16 bits are the first pixel, so the pixels are 0x1111, 0x2222, 0x3333 and 0x4444,
  // the last falling outside the rectangle.
  bytes::Store64(word.data(), 0x4444333322221111ull);
  rig.Upload(kPsmCt16, 0, 1, 0, 0, 3, 1, word);
  EXPECT_EQ(bytes::Load16(rig.image->memory() + PsmLayout::PixelByteAddress(kPsmCt16, 2, 0, 0, 1)),
            0x3333);
  EXPECT_EQ(bytes::Load16(rig.image->memory() + PsmLayout::PixelByteAddress(kPsmCt16, 3, 0, 0, 1)),
            0);
}

TEST(TransferEngine, LocalCopies) {
  Rig rig;
  // A column of three pixels at (0, 0..2) copied one row down onto itself: bottom-up keeps it.
  rig.Upload(kPsmCt32, 0, 1, 0, 0, 1, 4, Words32({1, 2, 3, 0}));
  ASSERT_TRUE(rig.engine.WriteRegister(0x50, Bitbltbuf(0, 1, kPsmCt32, 0, 1, kPsmCt32)));
  // Direction 1 copies from the bottom row up. From the top down, row 1 would be overwritten
  // before it was read, and the column would end as 1, 1, 1 instead of 1, 2, 3.
  ASSERT_TRUE(rig.engine.WriteRegister(0x51, Trxpos(0, 0, 0, 1, 1)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x52, Trxreg(1, 3)));
  // The value 2 starts a local-to-local copy, which needs no image data.
  ASSERT_TRUE(rig.engine.WriteRegister(0x53, 2));
  EXPECT_EQ(rig.Word(kPsmCt32, 0, 1, 0, 1), 1u);
  EXPECT_EQ(rig.Word(kPsmCt32, 0, 2, 0, 1), 2u);
  EXPECT_EQ(rig.Word(kPsmCt32, 0, 3, 0, 1), 3u);
  EXPECT_EQ(rig.engine.counters().local_copies, 1u);

  // Into PSMCT24 the destination's fourth byte stays.
  rig.Upload(kPsmCt32, 64, 1, 0, 0, 2, 1, Words32({0xAABBCCDD, 0x7F000000}));
  ASSERT_TRUE(rig.engine.WriteRegister(0x50, Bitbltbuf(64, 1, kPsmCt32, 64, 1, kPsmCt24)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x51, Trxpos(0, 0, 1, 0)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x52, Trxreg(1, 1)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x53, 2));
  // The colour comes from 0xAABBCCDD and the fourth byte, 0x7F, from the pixel that was there
  // before.
  EXPECT_EQ(rig.Word(kPsmCt32, 1, 0, 64, 1), 0x7FBBCCDDu);
}

TEST(TransferEngine, LocalCopiesPastTheBudgetAreRefusedWhole) {
  Rig rig;
  rig.Upload(kPsmCt32, 0, 1, 0, 0, 2, 1, Words32({7, 9}));
  // The budget counts pixels and is shared by successive copies: 2 * 5 = 10 leaves 2, the next 10
  // are refused, and the final 2 * 1 fits exactly. The refusal must therefore neither write part
  // of the rectangle nor use up what is left.
  rig.engine.SetLocalCopyBudget(12);
  ASSERT_TRUE(rig.engine.WriteRegister(0x50, Bitbltbuf(0, 1, kPsmCt32, 64, 1, kPsmCt32)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x51, Trxpos(0, 0, 0, 0)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x52, Trxreg(2, 5)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x53, 2));  // 10 of the 12 pixels
  EXPECT_EQ(rig.Word(kPsmCt32, 1, 0, 64, 1), 9u);
  const size_t writes = rig.observer.writes.size();
  ASSERT_TRUE(rig.engine.WriteRegister(0x51, Trxpos(0, 0, 8, 0)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x53, 2));  // 10 more: past what is left
  EXPECT_EQ(rig.Word(kPsmCt32, 9, 0, 64, 1), 0u) << "nothing written";
  EXPECT_EQ(rig.observer.writes.size(), writes);
  EXPECT_EQ(rig.engine.counters().local_copies, 1u);
  EXPECT_EQ(rig.engine.counters().local_copies_refused, 1u);
  // Only the size changes; the destination stays at (8, 0) from the refused copy, so the second
  // pixel lands at (9, 0).
  ASSERT_TRUE(rig.engine.WriteRegister(0x52, Trxreg(2, 1)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x53, 2));  // 2 fit in what is left
  EXPECT_EQ(rig.Word(kPsmCt32, 9, 0, 64, 1), 9u);
}

TEST(TransferEngine, LocalToHostOnlyCounts) {
  Rig rig;
  ASSERT_TRUE(rig.engine.WriteRegister(0x52, Trxreg(8, 8)));
  // The value 1 starts a local-to-host transfer, which writes nothing and must not leave the
  // engine ready to take image data.
  ASSERT_TRUE(rig.engine.WriteRegister(0x53, 1));
  EXPECT_EQ(rig.engine.counters().local_to_host, 1u);
  EXPECT_EQ(rig.image->stamp_counter(), 0u);
  EXPECT_TRUE(rig.observer.writes.empty());
  std::vector<uint8_t> data(64, 0xFF);
  rig.engine.WriteImage(data.data(), data.size());  // no upload to take it
  EXPECT_TRUE(rig.observer.writes.empty());
}

TEST(TransferEngine, LinearCopyOnlyWithASink) {
  Rig rig;
  // A linear copy of this rectangle would take 4095 * 4095 * 4 bytes, about 67 MB, so it must not
  // be allocated when no sink is there to receive it.
  ASSERT_TRUE(rig.engine.WriteRegister(0x52, Trxreg(4095, 4095)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x53, 0));
  EXPECT_TRUE(rig.engine.linear_copy().empty());
  EXPECT_EQ(rig.image->page(0).stamp, 1u);  // the destination was announced all the same
  RecordingSink sink;
  rig.engine.SetJobSink(&sink);
  ASSERT_TRUE(rig.engine.WriteRegister(0x52, Trxreg(4, 4)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x53, 0));
  // With a sink attached, the copy holds 4 * 4 pixels of four bytes.
  EXPECT_EQ(rig.engine.linear_copy().size(), 64u);
}

TEST(TransferEngine, CutOffUploadIsReportedAtTheNextTrxdir) {
  Rig rig;
  RecordingSink sink;
  uint32_t counter = 7, context = 42;
  rig.engine.SetJobSink(&sink);
  rig.engine.SetJobContext(&counter, &context);
  rig.Upload(kPsmCt32, 0, 1, 0, 0, 4, 4, Words32({1, 2, 3, 4, 5, 6}));  // 6 of 16 pixels
  // Starting the next transfer is what flushes the unfinished one. Six pixels fill one row of four
  // and half of the next, and only the whole row is reported: 4 x 1 pixels, 16 bytes.
  ASSERT_TRUE(rig.engine.WriteRegister(0x53, 0));
  ASSERT_EQ(sink.jobs.size(), 2u);
  EXPECT_EQ(sink.jobs[0].values[1], 1u * 4 * 4);  // one whole row of four pixels
  EXPECT_EQ(sink.jobs[1].values[1], 4u);
  EXPECT_EQ(sink.jobs[1].values[2], 1u);
  EXPECT_EQ(sink.jobs[1].data_length, 16u);
  // Each job takes the shared counter's value and advances it, so 7 and 8 are used and 9 is left
  // for the next job.
  EXPECT_EQ(sink.jobs[0].sequence, 7u);
  EXPECT_EQ(sink.jobs[1].sequence, 8u);
  EXPECT_EQ(sink.jobs[1].context, 42u);
  EXPECT_EQ(counter, 9u);
}

TEST(TransferEngine, OwnedUploadsAndHwreg) {
  Rig rig;
  // An empty upload is neither counted nor announced; otherwise the stamp checked below would be
  // higher than 2.
  rig.engine.NoteOwnedUpload(0x2000, 0);
  EXPECT_EQ(rig.engine.counters().owned_uploads, 0u);
  rig.engine.NoteOwnedUpload(0x2000, 100);
  EXPECT_EQ(rig.engine.counters().owned_uploads, 1u);
  EXPECT_EQ(rig.image->page(1).stamp, 2u);  // announced, then settled
  EXPECT_TRUE(rig.engine.WriteRegister(0x54, 5));  // nothing armed: no effect
  EXPECT_EQ(rig.engine.counters().image_words, 0u);
  ASSERT_TRUE(rig.engine.WriteRegister(0x52, Trxreg(2, 1)));
  ASSERT_TRUE(rig.engine.WriteRegister(0x53, 0));
  // One 64-bit value carries two pixels, 8 in the low half and 9 in the high half, which completes
  // the 2 x 1 rectangle and disarms the engine. Register 0x50 was never written, so the upload
  // goes to address 0 with width 0.
  ASSERT_TRUE(rig.engine.WriteRegister(0x54, 0x0000000900000008ull));
  EXPECT_EQ(rig.Word(kPsmCt32, 1, 0, 0, 0), 9u);
  EXPECT_FALSE(rig.engine.armed());
}

TEST(TransferEngine, PixelsPerWordAndSize) {
  struct Case {
    Psm psm;
    uint32_t per_word, size;
  };
  // PSMT4 packs 16 pixels into a word but reports size 1, as its half byte is rounded up. The mode
  // value 63 gets the same answers as PSMCT32.
  const Case cases[] = {{kPsmCt32, 2, 4}, {kPsmCt24, 2, 4}, {kPsmCt16S, 4, 2}, {kPsmT8, 8, 1},
                        {kPsmT4, 16, 1}, {kPsmZ16, 2, 2},  {kPsmT8H, 2, 4},   {63, 2, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(TransferEngine::PixelsPerWord(c.psm), c.per_word) << int(c.psm);
    EXPECT_EQ(TransferEngine::PixelSize(c.psm), c.size) << int(c.psm);
  }
}

TEST(TransferEngine, AddressesPastTheMemoryWrap) {
  Rig rig;
  // The last block of the memory, 16 x 2 pixels: the second block wraps to address 0.
  std::vector<uint32_t> pixels(32, 0x5A5A5A5A);
  // Block 16383 starts at 0x3FFF00. The rectangle is two 8-pixel blocks wide, and the second would
  // start at 0x400000, the size of the memory.
  rig.Upload(kPsmCt32, 16383, 1, 0, 0, 16, 2, Words32(pixels));
  EXPECT_EQ(bytes::Load32(rig.image->memory()), 0x5A5A5A5Au);
  EXPECT_EQ(bytes::Load32(rig.image->memory() + 0x3FFF00), 0x5A5A5A5Au);
}

}  // namespace
}  // namespace orvo::gs
