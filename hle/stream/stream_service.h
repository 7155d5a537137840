// qr::stream::StreamService: the game's streaming drive. The game opens disc files by name,
// attaches buffers to numbered channels and issues one read at a time per channel, into guest
// memory or into the audio service's sound-bank store, then polls or waits for the channel.
//
// A read's bytes are fetched from the disc volume when it is issued (or handed to the disc reader
// as a job when the reader thread is on), but the game sees them only when the read *lands*, and
// a read lands only when the modelled drive (ReadTiming) says its bytes have arrived, measured on
// the boundary clock: boundary count c stands for F x c ms (F = 20.0 at 50 Hz, else 16.667), the
// current field's edge for F x (c + 1). Reads land at every frame boundary (the hook
// "stream drive"), at a poll and at a wait; a wait is the only call that lets frames pass.
// Instant mode lands every read in the call that issues it; loading mode (device speed, switched
// by the load accounting) lands reads as soon as their bytes are in.
//
// The whole state, pending bytes included, is kept in the savestate section "QRST".
//
// Game thread only; no lock. The disc reader thread only fills the jobs submitted here.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "hle/disc/io.h"
#include "hle/disc/read_timing.h"

namespace qr {
class Clock;
class Disc;
}  // namespace qr

namespace qr::stream {

// The buffer window: buffer addresses handed to the game lie in [kWindowStart, kWindowEnd).
inline constexpr uint32_t kWindowStart = 0x60000;
inline constexpr uint32_t kWindowEnd = 0x200000;
inline constexpr uint32_t kWindowBytes = kWindowEnd - kWindowStart;  // 0x1A0000
inline constexpr int kMaxChannels = 256;
// T0 counts a busy poll charges to the frame.
inline constexpr uint64_t kBusyPollCharge = 92;
// Wall-clock ms after which a wait stops parking for a late job and lands it.
inline constexpr double kCardPatienceMs = 3000.0;
// Entry read-ahead: the longest range asked for, and the least that must remain behind a read.
inline constexpr uint64_t kAheadMost = 0x800000;
inline constexpr uint64_t kAheadLeast = 0x40000;

// The services the stream reaches beyond itself. Every member may be left empty; the defaults are
// the program's own (the locator's disc service and clock, the audio service's sound-bank store
// and music count, the reader's read-ahead and link pause, qr::io::Async).
struct Ports {
  std::function<Disc*()> disc;  // default: the locator's disc service
  std::function<Clock*()> clock;
  // The audio service's sound-bank store.
  std::function<void(uint32_t bank, std::vector<uint8_t> bytes)> store_sound_bank;
  // The audio service's count of music windows not ready for the card.
  std::function<uint64_t()> music_not_ready;
  // The reader's read-ahead: its budget in bytes, whether it holds a range, a request for an
  // "entry" extent [start, end) whose first piece is `first_piece` bytes (true when made), and
  // the pause of its linked-chunk read-ahead.
  std::function<uint64_t()> ahead_budget;
  std::function<bool(uint64_t start, uint64_t length)> ahead_has;
  std::function<bool(uint64_t start, uint64_t end, uint64_t first_piece)> read_ahead;
  std::function<void(bool pause)> pause_links;
  // Whether the disc reader thread is on; empty: qr::io::Async.
  std::function<bool()> reader_async;
};

class StreamService {
 public:
  struct File {
    uint64_t base = 0;  // first sector x 2048
    uint32_t size = 0;
    std::string name;
    bool found = false;
    bool said_short = false;  // a read past its end was said (once a file)
  };

  struct Buffer {
    uint32_t address = 0;
    uint32_t reserved = 0;
    uint32_t value = 0;
    uint32_t extra = 0;
  };

  struct Pending {
    int32_t file = -1;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t destination = 0;
    bool sound_bank = false;
    uint32_t bank = 0;
    uint64_t issued = 0;
    double drive_end = 0;
    bool device_speed = false;
    bool noted_late = false;
    std::vector<uint8_t> bytes;
    io::JobPtr job;
  };

  // Saved with the state, in this order.
  struct Saved {
    uint64_t opens = 0, missing = 0, closes = 0, reads = 0, bank_reads = 0, delivered = 0,
             bytes = 0, banks_delivered = 0, short_reads = 0, polls = 0, waits = 0, updates = 0,
             attaches = 0, detaches = 0, refused = 0, bad_channel = 0, bad_file = 0,
             landed_at_poll = 0, landed_at_boundary = 0, landed_at_wait = 0, waits_on_drive = 0,
             busy_polls = 0, forced = 0;
  };
  static constexpr size_t kSavedCount = 23;
  static constexpr size_t kSavedCountV1 = 17;

  // Not saved.
  struct Report {
    uint64_t device_reads = 0;
    uint64_t device_bytes = 0;
    double device_ms = 0;
    uint64_t late_reads = 0, late_bytes = 0, late_polls = 0, late_boundaries = 0,
             parked_frames = 0, forced_while_busy = 0, entries_ahead = 0;
  };

  explicit StreamService(Ports ports = {});
  ~StreamService();
  StreamService(const StreamService&) = delete;
  StreamService& operator=(const StreamService&) = delete;

  // The game's calls.
  int32_t Initialise(int channels, unsigned int work_area);
  int32_t Update();
  uint32_t state() const { return state_; }
  void AttachBuffer(int channel, unsigned int size, unsigned int value, unsigned int extra);
  void DetachBuffer(int channel);
  uint32_t FreeBufferMemory() const;
  int32_t OpenFile(const char* name);
  uint32_t last_file_size() const { return last_file_size_; }
  void CloseFile(int id);
  void Read(int channel, int file, unsigned int offset, unsigned int size,
            unsigned int destination);
  void ReadSoundBank(int channel, unsigned int bank, int file, unsigned int offset,
                     unsigned int size);
  int32_t IsReading(int channel);
  int32_t Wait(int channel);

  // The audio service's calls.
  uint32_t ChannelBufferAddress(int channel) const;
  // Reads a byte range of an open file at once (cut at the file's and the image's end).
  bool ReadRange(int file, unsigned int offset, unsigned int size, std::vector<uint8_t>& bytes);
  bool ReadFileBytes(int file, unsigned int offset, unsigned int size,
                     std::vector<uint8_t>& bytes) {
    return ReadRange(file, offset, size, bytes);
  }
  bool FileRange(int file, unsigned int offset, unsigned int size, unsigned long long& disc_offset,
                 unsigned long& length) const;
  // A music window whose disc range was clipped counts as a short read.
  void CountShortRead() { saved_.short_reads += 1; }
  // The volume reads are made from (the disc opened on first demand), or null.
  const orvo::app::IsoFs* volume() const { return Volume(); }

  // The load accounting's calls.
  void SetLoading(bool on);
  bool loading() const { return loading_; }
  size_t pendings_count() const { return pendings_.size(); }

  // The drive, the hook and the instant flag, each made or taken once.
  void EnsureTiming();
  // Offers the rest of the archive entry behind a reader-path read for read-ahead.
  void AheadEntry(unsigned long long start, unsigned long n);
  void OnBoundary(uint64_t boundary);
  double LoadPollBudgetMs() const;
  bool LoadPollWaits() const { return LoadPollBudgetMs() > 0; }
  bool LandingWaits() const;
  double FrameMs() const;
  double FrameEndMs() const;
  uint64_t DriveFrame() const;
  uint64_t Boundary() const { return DriveFrame(); }
  double PendingEndMs(int channel) const;
  uint64_t ExpectedBytes(unsigned long long base, unsigned int file_size, unsigned int offset,
                         unsigned int size) const;
  bool FileExtent(int file, unsigned long long& base, unsigned int& size) const;
  uint64_t PendingBytes(const Pending& pending) const;
  void SetInstant(bool on);
  bool instant() const { return instant_; }
  // Everything back to its made value except the instant flag's value.
  void Reset();
  // `clock` is going: the boundary hook on it is dropped unremoved, and the next Initialise adds
  // one to the clock of that time.
  void ForgetClock(const Clock* clock);

  // The state section.
  void Serialize(std::vector<uint8_t>& payload) const;
  // Restores a QRST payload; a refused one leaves the service as it was ("qr::stream: " and the
  // reason in `error`). Check makes the same checks and applies nothing.
  bool Restore(const std::vector<uint8_t>& payload, std::string* error);
  bool Check(const std::vector<uint8_t>& payload, std::string* error);

  const Saved& saved() const { return saved_; }
  const Report& report() const { return report_; }
  int32_t channel_count() const { return channel_count_; }
  uint32_t next_file_id() const { return next_file_id_; }
  const std::map<int32_t, File>& files() const { return files_; }
  const std::map<int32_t, Buffer>& buffers() const { return buffers_; }
  const std::map<int32_t, Pending>& pendings() const { return pendings_; }
  const ReadTiming* drive() const { return drive_.get(); }
  bool hook_added() const { return hook_added_; }
  void SetPortsForTesting(Ports ports) { ports_ = std::move(ports); }

 private:
  bool ValidChannel(int channel) const { return channel >= 0 && channel < channel_count_; }
  // The disc's volume when the disc is open (opening it on first demand), else null.
  const orvo::app::IsoFs* Volume() const;
  Clock* TheClock() const;
  bool ReaderAsync() const;
  uint64_t Count() const;
  void Issue(int channel, int file, uint32_t offset, uint32_t size, uint32_t destination,
             bool sound_bank, uint32_t bank);
  bool Due(const Pending& pending, double now) const;
  void Land(Pending& pending);
  void LandPending(int channel, const char* place);
  void ForceChannel(int channel);
  void NoteLate(Pending& pending);
  uint32_t AllocateBuffer(uint32_t reserved) const;
  bool RestoreOrCheck(const std::vector<uint8_t>& payload, std::string* error, bool apply);

  Ports ports_;
  uint32_t state_ = 0;
  int32_t channel_count_ = 0;
  uint32_t next_file_id_ = 0;
  uint32_t last_file_size_ = 0;
  bool instant_ = false;
  bool instant_known_ = false;
  bool hook_added_ = false;
  bool loading_ = false;
  Report report_;
  std::map<int32_t, File> files_;
  std::map<int32_t, Buffer> buffers_;
  std::map<int32_t, Pending> pendings_;
  std::unique_ptr<ReadTiming> drive_;
  Saved saved_;
  Clock* hook_clock_ = nullptr;
  int32_t hook_id_ = 0;
};

// The one service, made on first use (its "QRST" section is registered then); lives until exit.
StreamService& Service();
// Registers the "QRST" section of the one service (nothing when the tag is registered already).
void RegisterSection();
// Whether the one service has been made.
bool ServiceMade();

// The summary line about late reads for a window of presents (nothing when nothing grew and the
// window is not the exit's 0-0).
void LogWindow(unsigned long long first, unsigned long long last);

// The environment switches, read once per process.
struct Switches {
  bool trace = false;
  bool wait_card = false;
  double drive_scale = 1.0;
};
const Switches& GetSwitches();

namespace testing {
// Reads the switches again (after the test changed the environment and the env cache).
void RereadSwitches();
// Sets the ports of the one service (made or not); empty ports give the defaults back.
void SetServicePorts(Ports ports);
}  // namespace testing

}  // namespace qr::stream
