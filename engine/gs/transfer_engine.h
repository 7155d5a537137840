// `TransferEngine`: the GS's image transfer unit over a `VramImage`. It takes the four transfer
// registers (BITBLTBUF, TRXPOS, TRXREG, TRXDIR) and the image data as a GS would receive them and
// writes the pixels at the swizzled addresses of the destination mode, local-to-local copies
// included (local_copy.h), within a budget of pixels the caller sets. Host-to-local data is
// staged per 64-byte GS column, so the memory sees whole-column stream writes.
//
// Registers and data come from replayed texture resources (disc data, mods, savestates): every
// address wraps to the 4 MiB memory, data past a rectangle restarts it from its first pixel, and
// the RGBA copy of an upload (up to 4095 x 4095 x 4 bytes) is kept only while a job sink is
// attached, the one reader of it. One engine and its image are used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gs/local_copy.h"
#include "engine/gs/psm_layout.h"
#include "engine/gs/vram_image.h"

namespace orvo::gs {

enum JobKind : uint32_t {
  kJobMemoryWrite = 8,    // values: destination byte address, byte count
  kJobUploadPicture = 9,  // values: destination byte address, width, rows, byte count; data RGBA
};

struct JobRecord {
  uint32_t kind = 0;
  uint32_t sequence = 0;  // the job counter's value (then incremented), 0 without one
  uint32_t context = 0;   // the job context cell's value, 0 without one
  uint32_t values[4] = {0, 0, 0, 0};
  uint64_t stamp = 0;     // the image's stamp counter
  uint64_t data_length = 0;
  uint64_t data_hash = 0;  // GsdlFormat::Fnv1aSampled of the data, 0 without data
};

class TransferJobSink {
 public:
  virtual ~TransferJobSink() = default;
  virtual bool Push(const JobRecord& job, const uint8_t* data) = 0;
};

// Told of every transfer step as it begins; every operation has an empty default.
class TransferRecorder {
 public:
  virtual ~TransferRecorder() = default;
  virtual void OnTrxDir(uint64_t value) {}
  virtual void OnHwreg(uint64_t value) {}
  virtual void OnImageData(const uint8_t* data, size_t length) {}
  virtual void OnOwnedUpload(uint32_t address, uint32_t length) {}
};

// Answers whether a local copy's source holds pages the GPU wrote.
class LocalCopyHandler {
 public:
  virtual ~LocalCopyHandler() = default;
  virtual bool SourceHasGpuPages(VramImage::Span source) = 0;
};

class TransferEngine {
 public:
  struct Registers {
    uint32_t sbp = 0, sbw = 0, spsm = 0;  // bytes, pixels, mode field
    uint32_t dbp = 0, dbw = 0, dpsm = 0;
    uint16_t ssax = 0, ssay = 0, dsax = 0, dsay = 0;
    uint8_t dir = 0;  // bit 0 rows bottom-up, bit 1 columns right-to-left
    uint16_t rrw = 0, rrh = 0;
  };

  struct ColumnSlot {
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    uint32_t column = kNone;  // 64-byte-aligned byte address
    uint64_t mask = 0;        // bit i: byte i is staged
    uint8_t bytes[64] = {};
  };

  struct Counters {
    uint64_t bitbltbuf_writes = 0;
    uint64_t trxdir_writes = 0;
    uint64_t image_words = 0;
    uint64_t uploads_finished = 0;
    uint64_t local_copies = 0;
    uint64_t local_copies_refused = 0;  // past the copy budget: nothing written
    uint64_t local_to_host = 0;
    uint64_t local_copies_from_gpu = 0;
    uint64_t owned_uploads = 0;
  };

  explicit TransferEngine(VramImage& memory);

  // 0x50-0x54; false (nothing done) for any other register.
  [[nodiscard]] bool WriteRegister(uint8_t reg, uint64_t value);
  void SetTrxDir(uint64_t value);
  // 64-bit little-endian words into the current host-to-local transfer; a tail of under 8 bytes
  // is ignored.
  void WriteImage(const uint8_t* data, size_t length);
  void WriteHwreg(uint64_t value);

  static uint32_t PixelSize(Psm psm);      // bytes per pixel for byte counts
  static uint32_t PixelsPerWord(Psm psm);  // pixels in one 64-bit word

  void SetJobSink(TransferJobSink* sink) { job_sink_ = sink; }
  void SetRecorder(TransferRecorder* recorder) { recorder_ = recorder; }
  void SetLocalCopyHandler(LocalCopyHandler* handler) { copy_handler_ = handler; }
  void SetJobContext(uint32_t* counter, uint32_t* context);
  // The pixels local-to-local copies may still move (unbounded at first): a copy past what is
  // left is refused whole and counted, and the budget stays as it was.
  void SetLocalCopyBudget(uint64_t pixels) { copy_budget_ = pixels; }
  bool PushJob(uint32_t kind, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3,
               const uint8_t* data, size_t length);
  void StampDest();
  void NoteOwnedUpload(uint32_t address, uint32_t length);
  void FlushStageSlot(ColumnSlot& slot);
  void BeginRowOffsets(Psm psm, uint32_t row);

  const Registers& registers() const { return regs_; }
  const Registers& latched() const { return latch_; }
  uint8_t xdir() const { return xdir_; }
  bool armed() const { return armed_; }
  uint64_t pixels_written() const { return pixels_written_; }
  const std::vector<uint8_t>& linear_copy() const { return linear_; }
  const std::vector<uint8_t>& last_upload() const { return last_upload_; }
  const Counters& counters() const { return counters_; }
  // The way the last local-to-local copy went (kPixels before any).
  LocalCopyPath last_copy_path() const { return last_copy_path_; }

 private:
  VramImage::Span DestSpan(const Registers& r) const;
  void Arm();
  void Finish();
  void ReportCutOff();
  void FlushStage();
  void StageBytes(uint32_t x, uint32_t address, const uint8_t* bytes, uint32_t count);
  ColumnSlot* SlotFor(uint32_t x);
  void BeginRow(Psm psm, uint32_t y);
  bool WriteWordsInside(const uint8_t* data, size_t words);
  void WriteHwregWord(uint64_t word);
  void StorePixel(Psm psm, uint32_t x, uint32_t y, uint32_t address, uint32_t value);
  void CopyToLinear(Psm psm, uint32_t x, uint32_t y, uint32_t value);
  void LocalToLocal();

  VramImage& memory_;
  Registers regs_;
  Registers latch_;
  Registers previous_latch_;
  uint8_t xdir_ = 0;
  bool armed_ = false;
  uint16_t cursor_x_ = 0, cursor_y_ = 0;
  uint64_t pixels_written_ = 0;
  std::vector<uint8_t> linear_;
  std::vector<uint8_t> last_upload_;
  std::vector<ColumnSlot> slots_;
  uint32_t slot_shift_ = 3;
  uint32_t first_slot_ = 0;
  uint32_t slots_staged_ = 0;  // slots holding bytes
  uint8_t column_offsets_[32] = {};
  Psm offsets_psm_ = 0xFF;
  uint32_t offsets_row_ = 0xFFFFFFFF;
  PsmLayout::RowAddresser row_;
  Psm row_psm_ = 0xFF;
  uint32_t row_y_ = 0xFFFFFFFF, row_dbp_ = 0, row_dbw_ = 0;
  Counters counters_;
  TransferJobSink* job_sink_ = nullptr;
  TransferRecorder* recorder_ = nullptr;
  LocalCopyHandler* copy_handler_ = nullptr;
  uint32_t* job_counter_ = nullptr;
  uint32_t* job_context_ = nullptr;
  uint64_t copy_budget_ = ~uint64_t(0);
  LocalCopyPath last_copy_path_ = LocalCopyPath::kPixels;
};

}  // namespace orvo::gs
