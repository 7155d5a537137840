// `VramImage`: an image of the GS local memory, 4 MiB of bytes plus a record for each of its 512
// pages of 8 KiB saying who last wrote the page, when and which of its 128-byte lines. Writes are
// collected between settle points; a settle stamps every page written since the last one with a
// new stamp, so readers tell changed pages by their stamps. Beside the plain write path the image
// keeps deposits (writes staged in a shadow copy and committed at the next settle unless a newer
// stream write overtook them) and bands of rows the GPU wrote without the image holding them.
//
// Every address is wrapped to the 4 MiB memory and every length is walked page by page, so no
// address or length taken from a transfer can reach outside the image. One image per thread:
// nothing here is locked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/gs/psm_layout.h"

namespace orvo::gs {

struct PageRecord {
  enum Author : uint8_t { kNever = 0, kStream = 1, kGpu = 2 };
  enum DepositState : uint8_t { kNoDeposit = 0, kPending = 1, kStaging = 2, kCommitting = 3 };

  uint8_t author = kNever;
  uint32_t gpu_author = 0;     // the value given with the last GPU write
  uint64_t stamp = 0;          // stamp of the last settled or announced stream write
  uint64_t commit_stamp = 0;   // deposit counter at the last commit into the page
  uint64_t deposit_stamp = 0;  // highest stamp of the deposits staged since the last commit
  uint8_t deposit_state = kNoDeposit;
  uint64_t line_mask = 0;      // bit i: bytes of 128-byte line i written since the last settle
  uint64_t revision = 0;       // raised by every write chunk, stamp and deposit step
  int32_t band_first = 0;      // rows the GPU wrote without the image holding them
  int32_t band_end = 0;
  uint8_t band_valid = 0;
  uint8_t reader_page = 0;     // readers need this page

  void ClearBand();
  void UnionBand(int32_t first, int32_t end);
  bool Touched() const;  // anything but the band and reader flag differs from a fresh record

  static uint32_t PageHeightForPsm(Psm psm);  // 64 for PSMCT16 and PSMCT16S, else 32
  // Joins the rows of a buffer (`rows` rows of `row_a` x `row_b` bytes from `base`) that a
  // byte range touches to the band [first, end); all rows when `whole`. True when it changed.
  static bool FoldByteRangeToBand(uint64_t start, uint64_t length, uint64_t base, uint64_t row_a,
                                  uint64_t row_b, uint32_t rows, bool whole, int32_t* first,
                                  int32_t* end);
  static bool ClampToRowBand(int32_t first, int32_t end, int32_t rows, int32_t* out_first,
                             int32_t* out_end);
  // The rectangle of a buffer's pages (64 pixels across) that a byte range touches.
  static bool FoldByteRangeToPageRect(uint64_t start, uint64_t length, uint64_t base,
                                      uint32_t buffer_width, Psm psm, uint32_t width,
                                      uint32_t height, uint32_t* x0, uint32_t* y0, uint32_t* x1,
                                      uint32_t* y1);
  // The pages whose page rows lie wholly inside [first_row, end_row) of a buffer.
  static bool FullyCoveredPages(Psm psm, uint32_t base, uint32_t buffer_width, uint32_t width,
                                int32_t first_row, int32_t end_row, uint32_t* first_page,
                                uint32_t* last_page);
};

// Told of what happens to an image; every operation has an empty default.
class VramObserver {
 public:
  virtual ~VramObserver() = default;
  virtual void OnStreamWrite(uint32_t address, const uint8_t* bytes, size_t length) {}
  virtual void OnWriteNoBytes(uint32_t address, size_t length) {}
  virtual void OnStreamAnnounced(uint32_t start, uint32_t length, uint64_t stamp) {}
  virtual void OnSettle() {}
  virtual void OnCpuWrite(uint32_t start, uint32_t length) {}
};

class VramImage {
 public:
  static constexpr uint32_t kBytes = kGsMemoryBytes;
  static constexpr uint32_t kPages = 512;
  static constexpr uint32_t kAddressMask = kBytes - 1;

  // A byte range: the start in the low 32 bits, the length in the high 32 bits.
  struct Span {
    uint64_t bits = 0;
    static constexpr Span Of(uint32_t start, uint32_t length) {
      return Span{uint64_t(start) | (uint64_t(length) << 32)};
    }
    constexpr uint32_t start() const { return uint32_t(bits); }
    constexpr uint32_t length() const { return uint32_t(bits >> 32); }
    constexpr bool empty() const { return length() == 0; }
  };

  // Why pages are made whole again; the image does not distinguish them.
  enum class Reason : uint8_t { kRead, kCopy, kSave };

  struct Counters {
    uint64_t stream_writes = 0;
    uint64_t deposits_staged = 0;
    uint64_t deposits_committed = 0;
    uint64_t stale_deposits = 0;
    uint64_t settles = 0;  // settles that stamped
    uint64_t reader_touches = 0;
    uint64_t bands_cleared_at_save = 0;
  };

  VramImage();
  VramImage(const VramImage&) = delete;
  VramImage& operator=(const VramImage&) = delete;

  void Reset();

  uint8_t* memory() { return memory_.get(); }
  const uint8_t* memory() const { return memory_.get(); }
  const PageRecord& page(uint32_t index) const { return pages_[index % kPages]; }
  uint64_t stamp_counter() const { return stamp_counter_; }
  uint64_t deposit_counter() const { return deposit_counter_; }
  uint32_t pending_deposit_pages() const { return pending_deposit_pages_; }
  const Counters& counters() const { return counters_; }
  void SetObserver(VramObserver* observer) { observer_ = observer; }
  bool observed() const { return observer_ != nullptr; }

  void WriteStream(uint32_t address, const uint8_t* bytes, size_t length);
  void NoteWriteNoBytes(uint32_t address, size_t length);
  // Stream writes a caller made straight into memory(), none crossing a page: `writes[p]` of
  // them landed in page p, in its 128-byte lines `lines[p]` (arrays of kPages). The records
  // change as that many WriteStream calls of the same bytes would change them; no observer is
  // told, so a caller with an observer attached writes through WriteStream.
  void NoteDirectWrites(const uint64_t* lines, const uint32_t* writes);
  // Announces that a stream will write the span; the new stamp (unchanged for an empty span).
  uint64_t NoteStreamWrite(Span span);
  void SettleWrites();
  static void PagesOf(Span span, uint32_t* first_page, uint32_t* page_count);

  void StampPages(Span span, uint64_t stamp);
  uint64_t ViewSignature(Span span) const;
  void MarkWrittenByte(uint32_t address);
  void NoteCpuWrite(Span span);
  void NoteGpuAuthor(Span span, uint32_t value);
  void NoteGpuElided(Span span, uint32_t value, int32_t first_row, int32_t end_row);
  void EnsureShadow();
  void StageDeposit(uint32_t address, const uint8_t* bytes, size_t length, uint64_t stamp);
  void CommitDeposits();
  void ReadMirror(uint32_t address, size_t length, uint8_t* out) const;
  void ReadView(uint32_t address, size_t length, uint8_t* out) const;
  void MaterializePages(Span span, Reason reason);
  uint32_t AssertNoStaleAtSave();
  void ReaderPagesSeed(Span span);
  bool NeedsEagerDeposit(Span span) const;
  void ReaderTouch(Span span);

 private:
  template <typename Fn>
  void ForEachPage(Span span, Fn&& fn);
  template <typename Fn>
  void ForEachChunk(uint32_t address, size_t length, Fn&& fn);
  void MarkChunk(uint32_t address, uint32_t length);
  void ResetBounds();

  std::unique_ptr<uint8_t[]> memory_;
  std::array<PageRecord, kPages> pages_{};
  std::unique_ptr<uint8_t[]> shadow_;
  uint64_t stamp_counter_ = 0;
  uint64_t deposit_counter_ = 0;
  uint32_t pending_deposit_pages_ = 0;
  uint32_t written_low_ = 0xFFFFFFFF;  // byte addresses written since the last settle
  uint32_t written_high_ = 0;          // inclusive
  std::array<uint64_t, kPages / 64> dirty_{};
  Counters counters_;
  VramObserver* observer_ = nullptr;
};

}  // namespace orvo::gs
