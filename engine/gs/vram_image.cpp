/*
 * Keeps the 4 MiB of GS memory together with a record per 8 KiB page of who wrote it last, under
 * which stamp and how often it changed. Stream writes land in memory at once and mark their pages
 * dirty; SettleWrites later gives all dirty pages one shared stamp. Deposits wait in a shadow copy
 * until CommitDeposits, the last step of a settle, weighs their stamp against the page's and
 * copies or drops them. ReadView shows deposits that are still waiting, ReadMirror does not. Spans
 * and addresses wrap at the end of the memory.
 */
#include "engine/gs/vram_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/gs/gsdl_format.h"

namespace orvo::gs {

namespace {

constexpr uint32_t kPageShift = 13;
constexpr uint32_t kPageMask = kGsPageBytes - 1;
constexpr uint32_t kLineShift = 7;  // 128-byte lines

uint64_t LineBits(uint32_t offset, uint32_t length) {
  uint32_t first = offset >> kLineShift;
  uint32_t last = (offset + length - 1) >> kLineShift;
  if (last > 63) return ~0ull;
  uint64_t upto = last == 63 ? ~0ull : (1ull << (last + 1)) - 1;
  return upto & ~((1ull << first) - 1);
}

}  // namespace

void PageRecord::ClearBand() {
  band_first = 0;
  band_end = 0;
  band_valid = 0;
}

// Widens the band to the smallest range holding both, so rows lying between two separate ranges
// count as banded too. An empty range changes nothing, not even band_valid.
void PageRecord::UnionBand(int32_t first, int32_t end) {
  if (first >= end) return;
  if (band_valid && band_first < band_end) {
    band_first = std::min(band_first, first);
    band_end = std::max(band_end, end);
  } else {
    band_first = first;
    band_end = end;
  }
  band_valid = 1;
}

// Reset zeroes the memory of just those pages for which this holds, so every way of changing a
// page's bytes must leave a trace in one of these fields.
bool PageRecord::Touched() const {
  return author != kNever || stamp != 0 || commit_stamp != 0 || deposit_stamp != 0 ||
         deposit_state != kNoDeposit || line_mask != 0 || revision != 0;
}

uint32_t PageRecord::PageHeightForPsm(Psm psm) {
  return psm == kPsmCt16 || psm == kPsmCt16S ? 64 : 32;
}

// Turns the part of a byte range that overlaps a surface into rows and merges them into the
// caller's [*first, *end), where *first >= *end means no band yet. The result tells whether the
// band changed, so false can also mean that the rows were already covered.
bool PageRecord::FoldByteRangeToBand(uint64_t start, uint64_t length, uint64_t base,
                                     uint64_t row_a, uint64_t row_b, uint32_t rows, bool whole,
                                     int32_t* first, int32_t* end) {
  const uint64_t row_bytes = row_a * row_b;
  if (length == 0 || rows == 0 || row_bytes == 0) return false;
  const uint64_t low = std::max(start, base);
  const uint64_t high = std::min(start + length, base + row_bytes * rows);
  if (low >= high) return false;
  int32_t f = 0, e = int32_t(rows);
  if (!whole) {
    // The start rounds down and the end rounds up, so partly touched rows count. With 256-byte
    // rows, bytes 300 to 599 past the base give f = 1 and e = (600 + 255) / 256 = 3, that is rows
    // 1 and 2.
    f = int32_t((low - base) / row_bytes);
    e = int32_t(std::min<uint64_t>((high - base + row_bytes - 1) / row_bytes, rows));
  }
  if (f >= e) return false;
  int32_t nf = f, ne = e;
  if (*first < *end) {
    nf = std::min(*first, f);
    ne = std::max(*end, e);
  }
  bool changed = nf != *first || ne != *end;
  *first = nf;
  *end = ne;
  return changed;
}

// Cuts the range to [0, rows). A negative row count becomes 0, which keeps the bounds of
// std::clamp in order and makes the result false; the outputs are then left as they were.
bool PageRecord::ClampToRowBand(int32_t first, int32_t end, int32_t rows, int32_t* out_first,
                                int32_t* out_end) {
  int32_t limit = std::max(rows, 0);
  first = std::clamp(first, 0, limit);
  end = std::clamp(end, 0, limit);
  if (first >= end) return false;
  *out_first = first;
  *out_end = end;
  return true;
}

// Converts a byte range into the pixel rectangle of the pages it touches, end-exclusive and cut to
// width and height. Pages are taken as 64 pixels wide, hence the demand for a buffer width that is
// a multiple of 64. The outputs are written on success only.
bool PageRecord::FoldByteRangeToPageRect(uint64_t start, uint64_t length, uint64_t base,
                                         uint32_t buffer_width, Psm psm, uint32_t width,
                                         uint32_t height, uint32_t* x0, uint32_t* y0,
                                         uint32_t* x1, uint32_t* y1) {
  if (buffer_width == 0 || buffer_width % 64 != 0 || length == 0) return false;
  const uint64_t per_row = buffer_width / 64;
  const uint64_t page_height = PageHeightForPsm(psm);
  const uint64_t page_rows = (uint64_t(height) + page_height - 1) / page_height;
  const uint64_t low = std::max(start, base);
  const uint64_t high = std::min(start + length, base + per_row * page_rows * kGsPageBytes);
  if (low >= high) return false;
  const uint64_t p0 = (low - base) / kGsPageBytes, p1 = (high - 1 - base) / kGsPageBytes;
  const uint64_t r0 = p0 / per_row, r1 = p1 / per_row;
  uint64_t top = r0 * page_height, bottom = std::min<uint64_t>((r1 + 1) * page_height, height);
  uint64_t left = 0, right = std::min<uint64_t>(buffer_width, width);
  // Only a range within one row of pages can be narrowed sideways; a longer one takes the full
  // width. With 10 pages per row, pages 12 and 13 are both in row 1 and give x from 2 * 64 = 128
  // to 4 * 64 = 256.
  if (r0 == r1) {
    left = (p0 % per_row) * 64;
    right = std::min<uint64_t>((p1 % per_row + 1) * 64, width);
  }
  if (left >= right || top >= bottom) return false;
  *x0 = uint32_t(left);
  *y0 = uint32_t(top);
  *x1 = uint32_t(right);
  *y1 = uint32_t(bottom);
  return true;
}

// Finds the pages that a draw of rows [first_row, end_row) covers completely, as an inclusive
// range. A width below the buffer width fails, since the right-hand pages would be covered in
// part. The range stops at page 511 and does not wrap.
bool PageRecord::FullyCoveredPages(Psm psm, uint32_t base, uint32_t buffer_width, uint32_t width,
                                   int32_t first_row, int32_t end_row, uint32_t* first_page,
                                   uint32_t* last_page) {
  if (buffer_width == 0 || buffer_width % 64 != 0 || buffer_width > width) return false;
  const int64_t page_height = PageHeightForPsm(psm);
  const int64_t per_row = buffer_width / 64;
  // Here the start rounds up and the end down, to drop partly covered pages. For rows 10 to 100
  // and a page height of 32 that leaves page rows 1 and 2; with 10 pages per row and base 0, pages
  // 10 to 29.
  const int64_t first_page_row = (int64_t(first_row) + page_height - 1) / page_height;
  const int64_t end_page_row = int64_t(end_row) / page_height;
  if (first_row < 0 || end_page_row <= first_page_row) return false;
  const int64_t first = base / kGsPageBytes + per_row * first_page_row;
  const int64_t last = std::min<int64_t>(base / kGsPageBytes + per_row * end_page_row - 1, 511);
  if (first >= 512 || last < first) return false;
  *first_page = uint32_t(first);
  *last_page = uint32_t(last);
  return true;
}

VramImage::VramImage() : memory_(new uint8_t[kBytes]()) {}

// A low bound above the high one stands for "nothing written", which is what SettleWrites tests.
void VramImage::ResetBounds() {
  written_low_ = 0xFFFFFFFF;
  written_high_ = 0;
}

void VramImage::PagesOf(Span span, uint32_t* first_page, uint32_t* page_count) {
  *first_page = (span.start() >> kPageShift) & (kPages - 1);
  if (span.empty()) {
    *page_count = 0;
    return;
  }
  // The offset inside the first page counts towards the length: 0x20 bytes from 0x1FF0 straddle a
  // boundary and give 0x400F >> 13 = 2 pages. The cap at kPages keeps ForEachPage from visiting a
  // page twice.
  uint64_t count = (uint64_t(span.length()) + (span.start() & kPageMask) + kPageMask) >> kPageShift;
  *page_count = uint32_t(std::min<uint64_t>(count, kPages));
}

template <typename Fn>
void VramImage::ForEachPage(Span span, Fn&& fn) {
  uint32_t first, count;
  PagesOf(span, &first, &count);
  for (uint32_t i = 0; i < count; ++i) fn(pages_[(first + i) % kPages], (first + i) % kPages);
}

// Calls fn(address, chunk) for the pieces of [address, address + length) that end at page
// boundaries, the address wrapped to the memory.
template <typename Fn>
void VramImage::ForEachChunk(uint32_t address, size_t length, Fn&& fn) {
  uint32_t at = address & kAddressMask;
  while (length > 0) {
    uint32_t chunk = uint32_t(std::min<size_t>(length, kGsPageBytes - (at & kPageMask)));
    fn(at, chunk);
    length -= chunk;
    at = (at + chunk) & kAddressMask;
  }
}

// The range must lie within one page, as the pieces from ForEachChunk do. Neither stamp nor
// revision moves here; the dirty bit leaves both to the next SettleWrites.
void VramImage::MarkChunk(uint32_t address, uint32_t length) {
  const uint32_t index = address >> kPageShift;
  PageRecord& page = pages_[index];
  page.author = PageRecord::kStream;
  page.line_mask |= LineBits(address & kPageMask, length);
  dirty_[index / 64] |= 1ull << (index % 64);
  written_low_ = std::min(written_low_, address);
  written_high_ = std::max(written_high_, address + length - 1);
}

void VramImage::WriteStream(uint32_t address, const uint8_t* bytes, size_t length) {
  if (length == 0 || bytes == nullptr) return;
  // The observer is called before the copy, while memory still holds the old bytes, and gets the
  // address unwrapped.
  if (observer_) observer_->OnStreamWrite(address, bytes, length);
  ++counters_.stream_writes;
  ForEachChunk(address, length, [&](uint32_t at, uint32_t chunk) {
    std::memcpy(memory_.get() + at, bytes, chunk);
    bytes += chunk;
    MarkChunk(at, chunk);
    // Raised at once, so that ViewSignature changes before the writes are settled.
    ++pages_[at >> kPageShift].revision;
  });
}

// Marks the range as written without touching its bytes. The revision stays put until
// SettleWrites, unlike in WriteStream.
void VramImage::NoteWriteNoBytes(uint32_t address, size_t length) {
  if (length == 0) return;
  if (observer_) observer_->OnWriteNoBytes(address, length);
  ForEachChunk(address, length, [&](uint32_t at, uint32_t chunk) { MarkChunk(at, chunk); });
}

// Takes over the bookkeeping for writes already made straight to memory. Both arrays need kPages
// entries; a page with a zero write count is skipped even if its line mask has bits set. The
// written bounds grow by whole pages.
void VramImage::NoteDirectWrites(const uint64_t* lines, const uint32_t* writes) {
  for (uint32_t index = 0; index < kPages; ++index) {
    if (writes[index] == 0) continue;
    PageRecord& page = pages_[index];
    page.author = PageRecord::kStream;
    page.line_mask |= lines[index];
    page.revision += writes[index];
    counters_.stream_writes += writes[index];
    dirty_[index / 64] |= 1ull << (index % 64);
    written_low_ = std::min(written_low_, index << kPageShift);
    written_high_ = std::max(written_high_, (index << kPageShift) + kGsPageBytes - 1);
  }
}

void VramImage::MarkWrittenByte(uint32_t address) { MarkChunk(address & kAddressMask, 1); }

// Stamps the pages right away instead of at the next settle. An empty span uses up no stamp and
// returns the current one.
uint64_t VramImage::NoteStreamWrite(Span span) {
  if (span.empty()) return stamp_counter_;
  ++stamp_counter_;
  if (observer_) observer_->OnStreamAnnounced(span.start(), span.length(), stamp_counter_);
  StampPages(span, stamp_counter_);
  return stamp_counter_;
}

void VramImage::StampPages(Span span, uint64_t stamp) {
  ForEachPage(span, [stamp](PageRecord& page, uint32_t) {
    page.stamp = stamp;
    page.author = PageRecord::kStream;
    page.gpu_author = 0;
    page.ClearBand();
    ++page.revision;
  });
}

// The order matters: dirty pages must have their new stamp before CommitDeposits runs, or a
// deposit older than these writes would overwrite them.
void VramImage::SettleWrites() {
  if (observer_) observer_->OnSettle();
  if (written_low_ <= written_high_) {
    ++counters_.settles;
    ++stamp_counter_;
    for (uint32_t word = 0; word < dirty_.size(); ++word) {
      // Each round takes the lowest set bit and then clears it, so only dirty pages are visited.
      for (uint64_t bits = dirty_[word]; bits != 0; bits &= bits - 1) {
        PageRecord& page = pages_[word * 64 + uint32_t(__builtin_ctzll(bits))];
        page.stamp = stamp_counter_;
        page.author = PageRecord::kStream;
        page.gpu_author = 0;
        page.ClearBand();
        page.line_mask = 0;
        ++page.revision;
      }
    }
  }
  dirty_.fill(0);
  ResetBounds();
  CommitDeposits();
}

// Hashes page numbers and revisions, not contents, so it is cheap but works by whole pages: two
// spans over the same pages give the same value. Code that changes what a page reads as has to
// raise its revision.
uint64_t VramImage::ViewSignature(Span span) const {
  uint32_t first, count;
  PagesOf(span, &first, &count);
  std::vector<uint8_t> words(size_t(count) * 16);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = (first + i) % kPages;
    bytes::Store64(&words[16 * i], index);
    bytes::Store64(&words[16 * i + 8], pages_[index].revision);
  }
  return GsdlFormat::Fnv1a(words.data(), words.size());
}

// Changes the author and drops the band, but leaves stamp, revision and dirty bits alone, so a
// waiting deposit is not made stale by it.
void VramImage::NoteCpuWrite(Span span) {
  if (observer_) observer_->OnCpuWrite(span.start(), span.length());
  ForEachPage(span, [](PageRecord& page, uint32_t) {
    page.author = PageRecord::kStream;
    page.gpu_author = 0;
    page.ClearBand();
  });
}

void VramImage::NoteGpuAuthor(Span span, uint32_t value) {
  ForEachPage(span, [value](PageRecord& page, uint32_t) {
    page.author = PageRecord::kGpu;
    page.gpu_author = value;
    page.ClearBand();
  });
}

// Unlike NoteGpuAuthor, which drops the band, this adds the given rows to it. With an empty row
// range the author still changes.
void VramImage::NoteGpuElided(Span span, uint32_t value, int32_t first_row, int32_t end_row) {
  ForEachPage(span, [&](PageRecord& page, uint32_t) {
    page.author = PageRecord::kGpu;
    page.gpu_author = value;
    page.UnionBand(first_row, end_row);
  });
}

void VramImage::EnsureShadow() {
  if (!shadow_) shadow_.reset(new uint8_t[kBytes]());
}

// Puts bytes into the shadow copy; memory stays unchanged until CommitDeposits. The stamp is
// compared with the page stamps there, so it has to come from the same counter as theirs.
void VramImage::StageDeposit(uint32_t address, const uint8_t* bytes, size_t length,
                             uint64_t stamp) {
  if (length == 0 || bytes == nullptr) return;
  EnsureShadow();
  ++counters_.deposits_staged;
  const uint64_t touched = ((address & kPageMask) + uint64_t(length) + kPageMask) >> kPageShift;
  const uint32_t pages = uint32_t(std::min<uint64_t>(touched, kPages));
  const uint32_t first = (address & kAddressMask) >> kPageShift;
  for (uint32_t i = 0; i < pages; ++i) {
    uint32_t index = (first + i) % kPages;
    // Commits and ReadView use whole shadow pages, so the bytes around the deposit must be filled
    // in from memory first. A page already waiting is not refilled, as that would wipe the earlier
    // deposit.
    if (pages_[index].deposit_state == PageRecord::kNoDeposit) {
      std::memcpy(shadow_.get() + index * kGsPageBytes, memory_.get() + index * kGsPageBytes,
                  kGsPageBytes);
      pages_[index].deposit_state = PageRecord::kPending;
      ++pending_deposit_pages_;
    }
  }
  ForEachChunk(address, length, [&](uint32_t at, uint32_t chunk) {
    std::memcpy(shadow_.get() + at, bytes, chunk);
    bytes += chunk;
  });
  for (uint32_t i = 0; i < pages; ++i) {
    PageRecord& page = pages_[(first + i) % kPages];
    // A deposit arriving with an older stamp must not pull the page's stamp down and make the
    // newer one look stale.
    page.deposit_stamp = std::max(page.deposit_stamp, stamp);
    page.deposit_state = PageRecord::kPending;
    ++page.revision;
  }
}

void VramImage::CommitDeposits() {
  if (pending_deposit_pages_ == 0 || !shadow_) return;
  for (uint32_t index = 0; index < kPages && pending_deposit_pages_ > 0; ++index) {
    PageRecord& page = pages_[index];
    if (page.deposit_state == PageRecord::kNoDeposit) continue;
    // Equal stamps still commit. A deposit staged at stamp 5 is dropped if its page was stamped 6
    // since, and kept if the page is still at 5.
    if (page.deposit_stamp < page.stamp) {
      ++counters_.stale_deposits;  // a newer stream write overtook it
    } else {
      std::memcpy(memory_.get() + index * kGsPageBytes, shadow_.get() + index * kGsPageBytes,
                  kGsPageBytes);
      // Numbered by a counter of its own, so commit stamps cannot be compared with stream stamps.
      page.commit_stamp = ++deposit_counter_;
      ++counters_.deposits_committed;
    }
    page.deposit_stamp = 0;
    page.deposit_state = PageRecord::kNoDeposit;
    ++page.revision;
    --pending_deposit_pages_;
  }
}

// Reads plain memory, going on at address 0 after the last byte, as often as the length requires.
void VramImage::ReadMirror(uint32_t address, size_t length, uint8_t* out) const {
  uint32_t at = address & kAddressMask;
  while (length > 0) {
    size_t chunk = std::min<size_t>(length, kBytes - at);
    std::memcpy(out, memory_.get() + at, chunk);
    out += chunk;
    length -= chunk;
    at = 0;
  }
}

void VramImage::ReadView(uint32_t address, size_t length, uint8_t* out) const {
  if (pending_deposit_pages_ == 0 || !shadow_) {
    ReadMirror(address, length, out);
    return;
  }
  uint32_t at = address & kAddressMask;
  while (length > 0) {
    uint32_t chunk = uint32_t(std::min<size_t>(length, kGsPageBytes - (at & kPageMask)));
    const PageRecord& page = pages_[at >> kPageShift];
    // The reverse of the stale test in CommitDeposits, so a deposit that would be dropped is not
    // shown either.
    bool staged = page.deposit_state != PageRecord::kNoDeposit && page.deposit_stamp >= page.stamp;
    std::memcpy(out, (staged ? shadow_.get() : memory_.get()) + at, chunk);
    out += chunk;
    length -= chunk;
    at = (at + chunk) & kAddressMask;
  }
}

void VramImage::MaterializePages(Span span, Reason) {
  ForEachPage(span, [](PageRecord& page, uint32_t) { page.ClearBand(); });
}

// Returns the number of banded pages as found, even when it then clears them. While deposits are
// waiting the bands are kept.
uint32_t VramImage::AssertNoStaleAtSave() {
  uint32_t banded = 0;
  for (const PageRecord& page : pages_) banded += page.band_valid ? 1 : 0;
  if (banded != 0 && pending_deposit_pages_ == 0) {
    for (PageRecord& page : pages_) page.ClearBand();
    counters_.bands_cleared_at_save += banded;
  }
  return banded;
}

// The mark stays through settles and commits until Reset; NeedsEagerDeposit answers true for a
// span with at least one marked page.
void VramImage::ReaderPagesSeed(Span span) {
  ForEachPage(span, [](PageRecord& page, uint32_t) { page.reader_page = 1; });
}

bool VramImage::NeedsEagerDeposit(Span span) const {
  uint32_t first, count;
  PagesOf(span, &first, &count);
  for (uint32_t i = 0; i < count; ++i) {
    if (pages_[(first + i) % kPages].reader_page) return true;
  }
  return false;
}

void VramImage::ReaderTouch(Span span) {
  ForEachPage(span, [this](PageRecord& page, uint32_t) {
    if (page.band_valid) ++counters_.reader_touches;
  });
}

void VramImage::Reset() {
  // Must come before the records are cleared, since they tell which pages need zeroing. Untouched
  // pages still hold the zeros they were allocated with.
  for (uint32_t index = 0; index < kPages; ++index) {
    if (pages_[index].Touched()) std::memset(memory_.get() + index * kGsPageBytes, 0, kGsPageBytes);
  }
  pages_.fill(PageRecord{});
  shadow_.reset();
  stamp_counter_ = 0;
  deposit_counter_ = 0;
  pending_deposit_pages_ = 0;
  ResetBounds();
  dirty_.fill(0);
  counters_ = Counters{};
  observer_ = nullptr;
}

}  // namespace orvo::gs
