/*
 * Runs GS image transfers against a VramImage from register writes and data words. WriteRegister
 * collects the transfer registers, and a TRXDIR write latches them and then arms an upload, runs a
 * local copy or counts a read-back. Upload words move a cursor through the rectangle while their
 * bytes gather in 64-byte column slots, so that memory gets few large writes instead of one per
 * pixel. WriteImage sends the bulk through WriteWordsInside where the mode allows and the closing
 * word through WriteHwregWord, which calls Finish. Staged bytes must be flushed before writes are
 * settled.
 */
#include "engine/gs/transfer_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/gs/gsdl_format.h"
#include "engine/gs/local_copy.h"

namespace orvo::gs {

namespace {

// Modes whose host-to-local pixels land at swizzled addresses.
bool Swizzled(Psm psm) {
  return psm == kPsmCt32 || psm == kPsmCt24 || psm == kPsmCt16 || psm == kPsmCt16S ||
         psm == kPsmT8 || psm == kPsmT4;
}

// The bytes one pixel stores (0 for modes that store none), little-endian.
uint32_t PixelBytes(Psm psm, uint32_t value, uint8_t out[4]) {
  switch (psm) {
    case kPsmCt32:
      bytes::Store32(out, value);
      return 4;
    case kPsmCt24:
      // The top byte is stored as 0x80, so a 24-bit pixel fills its four bytes and can complete a
      // column's mask.
      bytes::Store32(out, (value & 0x00FFFFFF) | 0x80000000u);
      return 4;
    case kPsmCt16:
    case kPsmCt16S:
      bytes::Store16(out, uint16_t(value));
      return 2;
    case kPsmT8:
      out[0] = uint8_t(value);
      return 1;
    default:
      return 0;
  }
}

uint32_t Log2(uint32_t v) { return uint32_t(__builtin_ctz(v)); }

}  // namespace

TransferEngine::TransferEngine(VramImage& memory) : memory_(memory) {}

uint32_t TransferEngine::PixelSize(Psm psm) {
  if (Is16BitMode(psm)) return 2;
  if (psm == kPsmT8 || psm == kPsmT4) return 1;
  return 4;
}

uint32_t TransferEngine::PixelsPerWord(Psm psm) {
  switch (psm) {
    case kPsmCt16:
    case kPsmCt16S:
      return 4;
    case kPsmT8:
      return 8;
    case kPsmT4:
      return 16;
    default:
      return 2;
  }
}

bool TransferEngine::WriteRegister(uint8_t reg, uint64_t v) {
  switch (reg) {
    case 0x50:
      // Bases become bytes and widths pixels: a base field of 0x2000 is 0x200000. Writing here
      // leaves a running upload alone, since that reads latch_.
      regs_.sbp = uint32_t(v & 0x3FFF) * 256;
      regs_.sbw = uint32_t((v >> 16) & 0x3F) * 64;
      regs_.spsm = uint32_t((v >> 24) & 0x3F);
      regs_.dbp = uint32_t((v >> 32) & 0x3FFF) * 256;
      regs_.dbw = uint32_t((v >> 48) & 0x3F) * 64;
      regs_.dpsm = uint32_t((v >> 56) & 0x3F);
      ++counters_.bitbltbuf_writes;
      return true;
    case 0x51:
      regs_.ssax = uint16_t(v & 0x7FF);
      regs_.ssay = uint16_t((v >> 16) & 0x7FF);
      regs_.dsax = uint16_t((v >> 32) & 0x7FF);
      regs_.dsay = uint16_t((v >> 48) & 0x7FF);
      regs_.dir = uint8_t((v >> 59) & 3);
      return true;
    case 0x52:
      regs_.rrw = uint16_t(v & 0xFFF);
      regs_.rrh = uint16_t((v >> 32) & 0xFFF);
      return true;
    case 0x53:
      SetTrxDir(v);
      return true;
    case 0x54:
      WriteHwreg(v);
      return true;
    default:
      return false;
  }
}

VramImage::Span TransferEngine::DestSpan(const Registers& r) const {
  return VramImage::Span::Of(r.dbp, uint32_t(r.rrw) * r.rrh * PixelSize(Psm(r.dpsm)));
}

void TransferEngine::SetJobContext(uint32_t* counter, uint32_t* context) {
  // The pointers are kept and PushJob reads and increments through them, so they must stay valid
  // while jobs can be pushed. Null gives jobs the number or context 0.
  job_counter_ = counter;
  job_context_ = context;
}

bool TransferEngine::PushJob(uint32_t kind, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3,
                             const uint8_t* data, size_t length) {
  if (job_sink_ == nullptr) return false;
  JobRecord job;
  job.kind = kind;
  job.sequence = job_counter_ ? (*job_counter_)++ : 0;
  job.context = job_context_ ? *job_context_ : 0;
  job.values[0] = v0;
  job.values[1] = v1;
  job.values[2] = v2;
  job.values[3] = v3;
  job.stamp = memory_.stamp_counter();
  job.data_length = data ? length : 0;
  job.data_hash = data ? GsdlFormat::Fnv1aSampled(data, length) : 0;
  return job_sink_->Push(job, data);
}

void TransferEngine::StampDest() {
  if (latch_.rrw != 0 && latch_.rrh != 0) memory_.NoteStreamWrite(DestSpan(latch_));
}

void TransferEngine::SetTrxDir(uint64_t value) {
  if (recorder_) recorder_->OnTrxDir(value);
  FlushStage();
  memory_.SettleWrites();
  // ReportCutOff describes the interrupted upload, whose registers are gone from latch_ after the
  // next line.
  previous_latch_ = latch_;
  latch_ = regs_;
  xdir_ = uint8_t(value & 3);
  if ((xdir_ == 0 || xdir_ == 2)) StampDest();
  ++counters_.trxdir_writes;
  if (xdir_ != 0) {
    // A TRXDIR ends any upload in progress; its words would otherwise land on the new latch.
    armed_ = false;
    linear_.clear();
    if (xdir_ == 2) LocalToLocal();
    if (xdir_ == 1) ++counters_.local_to_host;
    return;
  }
  // This has to precede Arm, which resets pixels_written_, and the clearing of linear_.
  if (armed_ && pixels_written_ > 0 && !linear_.empty()) ReportCutOff();
  Arm();
  linear_.clear();
  // The linear picture, four bytes a pixel, is kept just for the job sink; while it is empty
  // CopyToLinear returns at once.
  if (job_sink_ != nullptr) linear_.assign(size_t(latch_.rrw) * latch_.rrh * 4, 0);
}

void TransferEngine::ReportCutOff() {
  const Registers& p = previous_latch_;
  const uint64_t width = p.rrw ? p.rrw : 1;
  // Counts finished rows: 200 pixels at width 64 report 3 rows. Less than a full row still reports
  // one, whose unwritten pixels are the zeros linear_ started with.
  const uint64_t rows = std::min<uint64_t>(std::max<uint64_t>(pixels_written_ / width, 1), p.rrh);
  const size_t bytes = size_t(rows * width * 4);
  last_upload_.assign(bytes, 0);
  std::memcpy(last_upload_.data(), linear_.data(), std::min(bytes, linear_.size()));
  const uint32_t count = uint32_t(rows * width * PixelSize(Psm(p.dpsm)));
  PushJob(kJobMemoryWrite, p.dbp, count, 0, 0, nullptr, 0);
  PushJob(kJobUploadPicture, p.dbp, uint32_t(width), uint32_t(rows), count, last_upload_.data(),
          last_upload_.size());
}

void TransferEngine::Arm() {
  FlushStage();
  cursor_x_ = latch_.dsax;
  cursor_y_ = latch_.dsay;
  armed_ = true;
  pixels_written_ = 0;
  Psm psm;
  uint32_t width = PsmLayout::FromField(latch_.dpsm, &psm) ? PsmLayout::Describe(psm).slot_width : 8;
  slot_shift_ = Log2(std::bit_ceil(width));
  first_slot_ = latch_.dsax >> slot_shift_;
  if (latch_.rrw != 0) {
    // Counts the slots touched, partial ones included. For PSMCT32 with DSAX 4 and RRW 16 the last
    // pixel, 19, is in slot 2, so 3 are needed. The vector is grown here but not shrunk.
    size_t needed = ((uint32_t(latch_.dsax) + latch_.rrw - 1) >> slot_shift_) - first_slot_ + 1;
    if (slots_.size() < needed) slots_.resize(needed);
  }
  for (ColumnSlot& slot : slots_) {
    slot.column = ColumnSlot::kNone;
    slot.mask = 0;
  }
  slots_staged_ = 0;
}

void TransferEngine::Finish() {
  // The jobs pushed below go out after the picture's bytes are in memory, so the flush and settle
  // come first.
  FlushStage();
  memory_.SettleWrites();
  armed_ = false;
  ++counters_.uploads_finished;
  const uint32_t count = uint32_t(latch_.rrw) * latch_.rrh * PixelSize(Psm(latch_.dpsm));
  PushJob(kJobMemoryWrite, latch_.dbp, count, 0, 0, nullptr, 0);
  if (!linear_.empty()) {
    PushJob(kJobUploadPicture, latch_.dbp, latch_.rrw, latch_.rrh, count, linear_.data(),
            linear_.size());
  }
  // The jobs are given a pointer into linear_, so it is handed over after they are pushed. A
  // moved-from vector has no specified contents, hence the clear; a rectangle restarted by more
  // data then has no linear picture.
  last_upload_ = std::move(linear_);
  linear_.clear();
}

void TransferEngine::WriteImage(const uint8_t* data, size_t length) {
  if (data == nullptr) return;
  const size_t words = length / 8;
  bool told = false;
  for (size_t i = 0; i < words;) {
    if (!armed_) {
      Arm();  // data past a finished rectangle starts it again
      if (xdir_ == 0 || xdir_ == 2) StampDest();
    }
    if (xdir_ == 0) {
      if (!told && recorder_) recorder_->OnImageData(data, length);
      told = true;
      const uint64_t total = uint64_t(latch_.rrw) * latch_.rrh;
      if (pixels_written_ < total) {
        // Counts the words that leave at least one pixel for later: 100 pixels of PSMCT16 at 4 a
        // word give 99 / 4 = 24 words. The word that completes the rectangle goes through
        // WriteHwregWord, which is where Finish is called.
        uint64_t inside = (total - pixels_written_ - 1) / PixelsPerWord(Psm(latch_.dpsm));
        size_t k = size_t(std::min<uint64_t>(inside, words - i));
        if (k > 0 && WriteWordsInside(data + 8 * i, k)) {
          i += k;
          continue;
        }
      }
    }
    WriteHwregWord(bytes::Load64(data + 8 * i));
    ++i;
  }
  FlushStage();
}

void TransferEngine::WriteHwreg(uint64_t value) {
  // Unlike WriteImage, this doesn't restart a finished rectangle; the word is dropped.
  if (!armed_ || xdir_ != 0) return;
  if (recorder_) recorder_->OnHwreg(value);
  WriteHwregWord(value);
  FlushStage();
}

void TransferEngine::BeginRow(Psm psm, uint32_t y) {
  // The key holds what row_ is built from, so further pixels of the same row cost one comparison,
  // and a new latch with another base or width rebuilds it.
  if (psm == row_psm_ && y == row_y_ && latch_.dbp == row_dbp_ && latch_.dbw == row_dbw_) return;
  row_.Begin(psm, y, latch_.dbp / 256, latch_.dbw / 64);
  row_psm_ = psm;
  row_y_ = y;
  row_dbp_ = latch_.dbp;
  row_dbw_ = latch_.dbw;
}

void TransferEngine::BeginRowOffsets(Psm psm, uint32_t row) {
  if (psm == offsets_psm_ && row == offsets_row_) return;
  const PsmDescriptor& d = PsmLayout::Describe(psm);
  const uint32_t r = (row % d.page_height) % d.block_height;
  // Offsets are kept relative to the 64-byte column. Row 3 of PSMCT16 is in column 1, which starts
  // at element 32; its pixel 1 is element 38, so its offset is 6 * 16 / 8 = 12.
  const uint32_t column_start = (r / d.column_height) * PsmLayout::ElementsPerColumn(psm);
  for (uint32_t x = 0; x < d.block_width && x < 32; ++x) {
    column_offsets_[x] = uint8_t((PsmLayout::ElementInBlock(psm, x, r) - column_start) * d.bits / 8);
  }
  offsets_psm_ = psm;
  offsets_row_ = row;
}

TransferEngine::ColumnSlot* TransferEngine::SlotFor(uint32_t x) {
  // Signed arithmetic lets an x left of the first slot come out negative and return null. Callers
  // then bypass the stage.
  int64_t index = int64_t(x >> slot_shift_) - int64_t(first_slot_);
  if (index < 0 || index >= int64_t(slots_.size())) return nullptr;
  return &slots_[size_t(index)];
}

void TransferEngine::FlushStageSlot(ColumnSlot& slot) {
  if (slot.mask != 0) {
    // Each run of staged bytes is one stream write.
    for (uint32_t i = 0; i < 64;) {
      // A mask of 0xF0F gives two writes, bytes 0-3 and 8-11. The gap holds stale slot bytes, and
      // writing it would overwrite memory that the upload did not touch.
      if (((slot.mask >> i) & 1) == 0) {
        ++i;
        continue;
      }
      uint32_t end = i;
      while (end < 64 && ((slot.mask >> end) & 1) != 0) ++end;
      memory_.WriteStream(slot.column + i, slot.bytes + i, end - i);
      i = end;
    }
    // slots_staged_ is the number of slots with a non-zero mask, and FlushStage returns early when
    // it is zero; a count that is too low would leave bytes unwritten.
    --slots_staged_;
  }
  slot.column = ColumnSlot::kNone;
  slot.mask = 0;
}

void TransferEngine::FlushStage() {
  if (slots_staged_ == 0) return;
  for (ColumnSlot& slot : slots_) {
    if (slot.mask != 0) FlushStageSlot(slot);
  }
  slots_staged_ = 0;
}

void TransferEngine::StageBytes(uint32_t x, uint32_t address, const uint8_t* bytes,
                                uint32_t count) {
  ColumnSlot* slot = SlotFor(x);
  if (slot == nullptr) {
    memory_.WriteStream(address, bytes, count);
    return;
  }
  const uint32_t column = address & ~63u;
  if (slot->column != column) {
    // A slot holds one column at a time, so the old column's bytes go out before the slot takes
    // the new address.
    if (slot->mask != 0) FlushStageSlot(*slot);
    slot->column = column;
  }
  const uint32_t offset = address & 63;
  if (slot->mask == 0) ++slots_staged_;
  std::memcpy(slot->bytes + offset, bytes, count);
  // Four bytes at offset 8 set bits 8-11. A count of 64 is handled apart because shifting by 64 is
  // undefined; 0 - 1 then gives the full mask.
  slot->mask |= ((count == 64 ? 0 : (1ull << count)) - 1) << offset;
  if (slot->mask == ~0ull) {
    memory_.WriteStream(column, slot->bytes, 64);
    slot->mask = 0;
    slot->column = ColumnSlot::kNone;
    --slots_staged_;
  }
}

void TransferEngine::CopyToLinear(Psm psm, uint32_t x, uint32_t y, uint32_t value) {
  if (linear_.empty()) return;
  const size_t at = (size_t(y - latch_.dsay) * latch_.rrw + (x - latch_.dsax)) * 4;
  if (at + 4 > linear_.size()) return;
  uint8_t* p = &linear_[at];
  switch (psm) {
    case kPsmCt32:
      p[0] = uint8_t(value);
      p[1] = uint8_t(value >> 8);
      p[2] = uint8_t(value >> 16);
      // Doubles the GS alpha with a cap: 0x40 becomes 128, and 0x80 gives 256, cut to 255.
      p[3] = uint8_t(std::min<uint32_t>(2 * (value >> 24), 255));
      return;
    case kPsmCt24:
      p[0] = uint8_t(value);
      p[1] = uint8_t(value >> 8);
      p[2] = uint8_t(value >> 16);
      p[3] = 255;
      return;
    case kPsmCt16:
    case kPsmCt16S:
      // Five bits are scaled by 8 alone, so 31 becomes 248 here, where TexaExpand gives 255.
      p[0] = uint8_t((value & 0x1F) * 8);
      p[1] = uint8_t(((value >> 5) & 0x1F) * 8);
      p[2] = uint8_t(((value >> 10) & 0x1F) * 8);
      p[3] = (value & 0x8000) ? 255 : 0;
      return;
    default:  // the index (or low byte) in red
      p[0] = uint8_t(value);
      p[1] = 0;
      p[2] = 0;
      p[3] = 255;
      return;
  }
}

void TransferEngine::StorePixel(Psm psm, uint32_t x, uint32_t y, uint32_t address,
                                uint32_t value) {
  uint8_t b[4];
  const uint32_t count = PixelBytes(psm, value, b);
  if (count == 0) {
    if (address < kGsMemoryBytes) memory_.NoteWriteNoBytes(address, PixelSize(psm));
  } else if (uint64_t(address) + count <= kGsMemoryBytes) {
    StageBytes(x, address, b, count);
  }
  CopyToLinear(psm, x, y, value);
}

void TransferEngine::WriteHwregWord(uint64_t word) {
  if (!armed_ || xdir_ != 0) return;
  ++counters_.image_words;
  const Psm psm = Psm(latch_.dpsm);
  const uint32_t per_word = PixelsPerWord(psm);
  const uint32_t bits = 64 / per_word;
  const uint64_t mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
  const uint32_t row_end = uint32_t(latch_.dsax) + latch_.rrw;
  const uint32_t last_row = uint32_t(latch_.dsay) + latch_.rrh;
  for (uint32_t p = 0; p < per_word; ++p) {
    if (cursor_x_ >= row_end) {
      cursor_x_ = latch_.dsax;
      ++cursor_y_;
    }
    if (cursor_y_ >= last_row) {
      Finish();  // the rest of the word is dropped
      return;
    }
    const uint32_t value = uint32_t((word >> (p * bits)) & mask);
    uint32_t address;
    if (Swizzled(psm)) {
      BeginRow(psm, cursor_y_);
      address = row_.ByteAddress(cursor_x_);
    } else {
      const uint32_t step = psm == kPsmZ16 || psm == kPsmZ16S ? 2 : 4;
      address = (latch_.dbp + (cursor_x_ + uint32_t(cursor_y_) * latch_.dbw) * step) &
                VramImage::kAddressMask;
    }
    StorePixel(psm, cursor_x_, cursor_y_, address, value);
    ++cursor_x_;
    ++pixels_written_;
  }
  const uint64_t total = uint64_t(latch_.rrw) * latch_.rrh;
  // Finishing on the last pixel, without waiting for another word, pushes the jobs at once. A
  // rectangle of zero height is ended by the row check in the loop instead.
  if (total != 0 && pixels_written_ >= total) Finish();
}

// Takes whole words that must not complete the rectangle, since nothing here checks the last row
// or calls Finish. False means nothing was touched, and WriteImage falls back to a word at a time.
bool TransferEngine::WriteWordsInside(const uint8_t* data, size_t words) {
  const Psm psm = Psm(latch_.dpsm);
  if (!(psm == kPsmCt32 || psm == kPsmCt24 || psm == kPsmCt16 || psm == kPsmCt16S ||
        psm == kPsmT8)) {
    return false;
  }
  const PsmDescriptor& d = PsmLayout::Describe(psm);
  const uint32_t per_word = PixelsPerWord(psm);
  const uint32_t bits = 64 / per_word;
  const uint32_t pixel_bytes = bits == 32 ? 4 : bits / 8;
  const uint64_t mask = (1ull << bits) - 1;
  const uint64_t total = uint64_t(words) * per_word;
  const uint32_t row_end = uint32_t(latch_.dsax) + latch_.rrw;
  uint64_t i = 0;
  while (i < total) {
    if (cursor_x_ >= row_end) {
      cursor_x_ = latch_.dsax;
      ++cursor_y_;
    }
    const uint32_t x = cursor_x_, y = cursor_y_;
    BeginRow(psm, y);
    const uint32_t address = row_.ByteAddress(x);
    ColumnSlot* slot = SlotFor(x);
    auto pixel = [&](uint64_t n) {
      return uint32_t((bytes::Load64(data + 8 * (n / per_word)) >> ((n % per_word) * bits)) & mask);
    };
    if (slot == nullptr) {
      StorePixel(psm, x, y, address, pixel(i));
      ++cursor_x_;
      ++pixels_written_;
      ++i;
      continue;
    }
    BeginRowOffsets(psm, y);
    const uint32_t column = address & ~63u;
    if (slot->column != column) {
      if (slot->mask != 0) FlushStageSlot(*slot);
      slot->column = column;
    }
    // The loop below stages at least one pixel, as x is under row_end and i under total, so the
    // slot can be counted first.
    if (slot->mask == 0) ++slots_staged_;
    // A run stops at the slot's edge, the row's end or the data's end, so it stays in one column.
    // PSMCT32 from x 5 with row_end 20 runs to 8, three pixels.
    const uint32_t span_end = std::min(((x >> slot_shift_) + 1) << slot_shift_, row_end);
    const uint32_t run = uint32_t(std::min<uint64_t>(span_end - x, total - i));
    for (uint32_t k = 0; k < run; ++k) {
      const uint32_t value = pixel(i + k);
      uint8_t b[4];
      PixelBytes(psm, value, b);
      const uint32_t offset = column_offsets_[(x + k) & (d.block_width - 1)];
      std::memcpy(slot->bytes + offset, b, pixel_bytes);
      slot->mask |= ((1ull << pixel_bytes) - 1) << offset;
      CopyToLinear(psm, x + k, y, value);
    }
    if (slot->mask == ~0ull) {
      memory_.WriteStream(column, slot->bytes, 64);
      slot->mask = 0;
      slot->column = ColumnSlot::kNone;
      --slots_staged_;
    }
    cursor_x_ = uint16_t(x + run);
    pixels_written_ += run;
    i += run;
  }
  counters_.image_words += words;
  return true;
}

void TransferEngine::LocalToLocal() {
  const Registers& r = latch_;
  if (r.rrw == 0 || r.rrh == 0) {
    ++counters_.local_copies;
    return;
  }
  const uint64_t pixels = uint64_t(r.rrw) * r.rrh;
  // A refused copy moves no pixels and leaves the budget as it was; a rectangle without area was
  // already counted as done above.
  if (pixels > copy_budget_) {
    ++counters_.local_copies_refused;
    return;
  }
  copy_budget_ -= pixels;
  ++counters_.local_copies;
  const Psm dpsm = Psm(r.dpsm);
  const VramImage::Span source =
      VramImage::Span::Of(r.sbp, uint32_t(r.rrw) * r.rrh * PixelSize(Psm(r.spsm)));
  bool gpu = false;
  if (copy_handler_ != nullptr) {
    gpu = copy_handler_->SourceHasGpuPages(source);
  } else {
    uint32_t first, count;
    VramImage::PagesOf(source, &first, &count);
    for (uint32_t i = 0; i < count && !gpu; ++i) {
      gpu = memory_.page(first + i).author == PageRecord::kGpu;
    }
  }
  if (gpu) ++counters_.local_copies_from_gpu;
  LocalCopyRect rect;
  rect.sbp = r.sbp;
  rect.sbw = r.sbw;
  rect.spsm = Psm(r.spsm);
  rect.dbp = r.dbp;
  rect.dbw = r.dbw;
  rect.dpsm = dpsm;
  rect.ssax = r.ssax;
  rect.ssay = r.ssay;
  rect.dsax = r.dsax;
  rect.dsay = r.dsay;
  rect.dir = r.dir;
  rect.rrw = r.rrw;
  rect.rrh = r.rrh;
  last_copy_path_ = CopyLocal(memory_, rect);
  PushJob(kJobMemoryWrite, r.dbp, uint32_t(r.rrw) * r.rrh * PixelSize(dpsm), 0, 0, nullptr, 0);
  memory_.SettleWrites();
}

void TransferEngine::NoteOwnedUpload(uint32_t address, uint32_t length) {
  if (length == 0) return;
  if (recorder_) recorder_->OnOwnedUpload(address, length);
  // Staged stream bytes go out first, so a later flush cannot put them on top of the upload noted
  // below.
  FlushStage();
  memory_.SettleWrites();
  memory_.NoteStreamWrite(VramImage::Span::Of(address, length));
  memory_.NoteWriteNoBytes(address, length);
  memory_.SettleWrites();
  ++counters_.owned_uploads;
  PushJob(kJobMemoryWrite, address, length, 0, 0, nullptr, 0);
}

}  // namespace orvo::gs
