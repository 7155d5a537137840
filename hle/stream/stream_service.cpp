/*
 * Plays the part of the game's streaming disc drive: a read is issued on a channel, given an end
 * time by a drive timing model counted in frames, and held as that channel's one pending record
 * until it lands. Landing copies the bytes to guest memory or hands them to the audio side as a
 * sound bank. It happens at a frame boundary, in a poll, in a wait, or by force when the channel
 * or file is needed for something else. The bytes come from the disc image, either inside the
 * issuing call or through a reader thread job that landing waits for. While a load is on, the
 * model is set aside and a read is ready as soon as its bytes are.
 */
#include "hle/stream/stream_service.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/audio/audio_service.h"
#include "hle/clock/clock.h"
#include "hle/diag/prof.h"
#include "hle/disc/archive.h"
#include "hle/disc/disc.h"
#include "hle/disc/read_ahead.h"
#include "hle/module/guest_memory.h"
#include "hle/savestate/savestate.h"

namespace qr::stream {
namespace {

using orvo::notice::Printf;

// Host time, used for the load's device time and for Wait's patience. The drive model never sees
// it; that runs on frame counts, so host speed does not move a read's modelled end.
double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

Switches ReadSwitches() {
  Switches s;
  s.trace = orvo::env::BeginsWith1("QR_STREAM_TRACE");
  s.wait_card = orvo::env::BeginsWith1("QR_STREAM_WAIT_CARD");
  s.drive_scale = 1.0;
  if (const auto text = orvo::env::Text("QR_STREAM_DRIVE_SCALE")) {
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    // No number, or none above 0.01 (NaN included): the shortest scale.
    s.drive_scale = (end == text->c_str() || !(v > 0.01)) ? 0.01 : v;
  }
  return s;
}

Switches& SwitchStore() {
  // Read from the environment at first use and then kept, so later changes to the variables have
  // no effect until RereadSwitches.
  static Switches switches = ReadSwitches();
  return switches;
}

Ports& ServicePorts() {
  static Ports ports;
  return ports;
}

StreamService* g_service = nullptr;

// The stream's maker runs before every savestate save and load, so "QRST" is registered then.
const bool g_preparer = [] {
  savestate::AddOwnerPreparer([] {
    Service();
    RegisterSection();  // again after a registry reset; a registered tag is kept
  });
  return true;
}();

}  // namespace

const Switches& GetSwitches() { return SwitchStore(); }

StreamService::StreamService(Ports ports) : ports_(std::move(ports)) {}

StreamService::~StreamService() {
  // The hook's function holds `this`, so it must be gone before the object is. It is taken off the
  // clock it was added to, which need not be the one TheClock gives now.
  if (hook_clock_ != nullptr) hook_clock_->RemoveBoundaryHook(hook_id_);
}

const orvo::app::IsoFs* StreamService::Volume() const {
  Disc* disc = ports_.disc ? ports_.disc() : &Services::Get().disc();
  if (disc == nullptr) return nullptr;
  disc->Initialise();
  if (!disc->IsOpen()) return nullptr;
  return &disc->volume();
}

Clock* StreamService::TheClock() const {
  return ports_.clock ? ports_.clock() : &Services::Get().clock();
}

bool StreamService::ReaderAsync() const {
  return ports_.reader_async ? ports_.reader_async() : io::Async();
}

// The number of the current frame. With no clock it stays 0, so modelled time stands still in the
// first frame.
uint64_t StreamService::Count() const {
  const Clock* clock = TheClock();
  return clock != nullptr ? clock->boundary_count() : 0;
}

double StreamService::FrameMs() const { return GetSettings().hz == 50 ? 20.0 : 16.667; }
// The end of the current frame, which polls and waits measure against: at count 10 and 60 Hz it is
// 16.667 * 11 = 183.3 ms. A read whose drive end falls anywhere inside the current frame therefore
// already counts as finished for a poll in that frame.
double StreamService::FrameEndMs() const { return FrameMs() * double(Count() + 1); }
uint64_t StreamService::DriveFrame() const { return Count(); }

double StreamService::LoadPollBudgetMs() const {
  const Clock* clock = TheClock();
  // Three quarters of a frame less what has already passed since the clock's release: at 60 Hz and
  // 5 ms gone, 12.5 - 5 = 7.5 ms. It can be zero or negative late in a frame, and IsReading then
  // does not block at all.
  return 0.75 * FrameMs() - (clock != nullptr ? clock->MsSinceRelease() : 0.0);
}

bool StreamService::LandingWaits() const {
  return GetSettings().deterministic || GetSwitches().wait_card;
}

double StreamService::PendingEndMs(int channel) const {
  const auto it = pendings_.find(channel);
  return it == pendings_.end() ? 0.0 : it->second.drive_end;
}

void StreamService::SetInstant(bool on) {
  instant_ = on;
  // Marks the choice as made, so EnsureTiming does not replace it with the setting. Reset clears
  // the mark.
  instant_known_ = true;
}

namespace {
void PrintExitLine() {
  // LogWindow would make a service if there were none, hence the test. The pair 0, 0 makes it
  // print even when nothing has grown.
  if (g_service != nullptr) LogWindow(0, 0);
}
}  // namespace

// Called by both Initialise and Issue, so a read issued with no Initialise before it, or after a
// Reset, still finds a drive model and a boundary hook. Each part is made once and skipped
// afterwards.
void StreamService::EnsureTiming() {
  if (!instant_known_) {
    instant_ = GetSettings().stream_instant;
    instant_known_ = true;
  }
  if (!drive_) {
    orvo::CdvdConfig config;
    config.latency_model = orvo::LatencyModel::kModelled;
    config.latency_scale = GetSwitches().drive_scale;
    config.mc_latency_polls = 4;
    config.load_turbo = false;
    config.delivery_visibility = orvo::Visibility::kPoll;
    config.poll_latency_scale = GetSwitches().drive_scale;
    drive_ = std::make_unique<ReadTiming>(config);
  }
  // Static, not a member: the exit line is arranged once for the process, however often the
  // service is reset.
  static bool exit_line_arranged = false;
  if (!exit_line_arranged && ReaderAsync()) {
    exit_line_arranged = true;
    std::atexit(PrintExitLine);
  }
  if (!hook_added_) {
    Clock* clock = TheClock();
    if (clock != nullptr) {
      hook_clock_ = clock;
      hook_id_ = clock->AddBoundaryHook("stream drive", [this](uint64_t n) { OnBoundary(n); });
    }
    // Set even when there was no clock, so the lookup is not repeated with each read.
    hook_added_ = true;
  }
}

// An out-of-range channel count changes nothing. With a good count but no disc, the count is
// already stored when the call fails with state 0. The second argument is not used.
int32_t StreamService::Initialise(int channels, unsigned int) {
  if (channels < 1 || channels > kMaxChannels) return -1;
  channel_count_ = channels;
  if (Volume() == nullptr) {
    Printf("[quillrun] stream: no disc image open -- Initialise fails\n");
    state_ = 0;
    return -1;
  }
  EnsureTiming();
  if (GetSettings().verbose || GetSwitches().trace) {
    if (instant_) {
      Printf("[quillrun] stream: %s model%s\n", "instant", "");
    } else {
      Printf("[quillrun] stream: %s model%s\n", "drive",
             GetSwitches().drive_scale == 1.0 ? " (the modelled DVD)" : " (scaled)");
    }
  }
  state_ = 1;
  return 0;
}

int32_t StreamService::Update() {
  saved_.updates += 1;
  // State 1 (initialised) and state 0 (not initialised) both give 0; another state value is
  // returned as it is.
  return state_ == 1 ? 0 : int32_t(state_);
}

// Files.

int32_t StreamService::OpenFile(const char* name) {
  const std::string text = name != nullptr ? name : "";
  bool found = false;
  uint64_t base = 0;
  uint32_t size = 0;
  const orvo::app::IsoFs* volume = Volume();
  if (volume != nullptr && !text.empty()) {
    orvo::app::IsoFs::Entry entry;
    if (volume->Find(text, &entry) && !entry.directory) {
      found = true;
      // Directory entries give a 2048-byte sector number and the rest of the code works in bytes:
      // sector 100 becomes 204800.
      base = uint64_t(entry.sector) * 2048;
      size = entry.size;
    }
  }
  if (!found) saved_.missing += 1;
  const int32_t id = int32_t(next_file_id_);
  next_file_id_ += 1;
  files_[id] = File{base, size, text, found};
  last_file_size_ = found ? size : 0;
  saved_.opens += 1;
  if (GetSwitches().trace) {
    Printf("[stream] open #%d \"%s\" -> %s %u bytes\n", id, text.c_str(),
           found ? "found" : "MISSING", last_file_size_);
  }
  return id;
}

void StreamService::CloseFile(int id) {
  // The file's pending reads land before its id goes away. The channels are gathered first because
  // ForceChannel erases from pendings_, which must not happen while that map is being walked.
  std::vector<int> channels;
  for (const auto& [channel, pending] : pendings_) {
    if (pending.file == id) channels.push_back(channel);
  }
  for (const int channel : channels) ForceChannel(channel);
  if (files_.erase(id) != 0) {
    saved_.closes += 1;
  } else {
    saved_.bad_file += 1;
  }
}

// A read the file cannot fill: the disc's file is shorter than what the game reads of it (a cut
// archive data file, a bank whose header names more than its body holds). Once a file.
void SayShortRead(StreamService::File* f, uint32_t offset, uint32_t size) {
  if (f->said_short) return;
  f->said_short = true;
  Printf("[quillrun] stream: \"%s\": a read of %u bytes at %u goes past the file's end (%u bytes); "
         "the file is cut short\n",
         f->name.c_str(), size, offset, f->size);
}

// False means the id is unknown or the file was missing. A read that yields fewer bytes than
// asked, even none, still returns true with `bytes` cut to what came.
bool StreamService::ReadRange(int file, unsigned int offset, unsigned int size,
                              std::vector<uint8_t>& bytes) {
  bytes.clear();
  const auto it = files_.find(file);
  if (it == files_.end() || !it->second.found) {
    saved_.bad_file += 1;
    return false;
  }
  const File& f = it->second;
  // Testing the offset first keeps the subtraction from wrapping. In a file of 5000 bytes, a read
  // of 2048 at 4096 gives 904 bytes and one at 6000 gives none.
  const uint32_t len = offset >= f.size ? 0 : std::min(f.size - offset, size);
  bytes.assign(len, 0);
  uint64_t got = 0;
  const orvo::app::IsoFs* volume = len != 0 ? Volume() : nullptr;
  if (volume != nullptr) {
    static const uint16_t section = prof::Register("disc read (stream)");
    prof::SectionScope scope(section);
    got = volume->ReadBytes(f.base + offset, len, bytes.data());
    // Drops the zero filling beyond what the volume really gave, so the guest never receives it as
    // data.
    bytes.resize(size_t(std::min<uint64_t>(got, len)));
  } else {
    bytes.clear();
  }
  if (got != size) {
    saved_.short_reads += 1;
    // The notice is for requests that run past the file's end; a read cut short by the image
    // itself is just counted. The sum is made in 64 bits because offset + size can pass 32.
    if (uint64_t(offset) + size > f.size) SayShortRead(&it->second, offset, size);
  }
  return true;
}

bool StreamService::FileRange(int file, unsigned int offset, unsigned int size,
                              unsigned long long& disc_offset, unsigned long& length) const {
  length = 0;
  const auto it = files_.find(file);
  if (it == files_.end() || !it->second.found) return false;
  const File& f = it->second;
  disc_offset = f.base + offset;
  const uint32_t len = offset >= f.size ? 0 : std::min(f.size - offset, size);
  const orvo::app::IsoFs* volume = len != 0 ? Volume() : nullptr;
  // Bounds the range by the image as well as by the file, and reads nothing. A true result with
  // length 0 means a known file with no bytes there.
  if (volume != nullptr && disc_offset < volume->ImageBytes()) {
    length = (unsigned long)std::min<uint64_t>(volume->ImageBytes() - disc_offset, len);
  }
  return true;
}

bool StreamService::FileExtent(int file, unsigned long long& base, unsigned int& size) const {
  const auto it = files_.find(file);
  if (it == files_.end() || !it->second.found) return false;
  base = it->second.base;
  size = it->second.size;
  return true;
}

uint64_t StreamService::ExpectedBytes(unsigned long long base, unsigned int file_size,
                                      unsigned int offset, unsigned int size) const {
  if (offset >= file_size) return 0;
  const orvo::app::IsoFs* volume = Volume();
  if (volume == nullptr) return 0;
  const uint64_t image = volume->ImageBytes();
  const uint64_t start = base + offset;
  if (start >= image) return 0;
  return std::min<uint64_t>(std::min<uint64_t>(file_size - offset, size), image - start);
}

// Buffers.

uint32_t StreamService::AllocateBuffer(uint32_t reserved) const {
  std::vector<std::pair<uint32_t, uint32_t>> used;
  for (const auto& [channel, buffer] : buffers_) {
    if (buffer.reserved != 0) used.emplace_back(buffer.address, buffer.reserved);
  }
  std::sort(used.begin(), used.end());
  // Rounds up to a multiple of 64: 100 becomes 128, while 128 stays 128.
  const uint32_t want = (reserved + 63u) & ~63u;
  uint32_t cursor = kWindowStart;
  for (const auto& [address, size] : used) {
    // address - cursor is the hole in front of this buffer. With buffers of 128 bytes at the
    // window's start and at start + 256, the hole between them is 128, so a want of 128 returns
    // start + 128 and a want of 192 goes on past the second buffer.
    if (uint32_t(address - cursor) < want) {
      cursor = std::max(cursor, uint32_t(address + size));
      continue;
    }
    return cursor;
  }
  return uint32_t(kWindowEnd - cursor) >= want ? cursor : 0;
}

void StreamService::AttachBuffer(int channel, unsigned int size, unsigned int value,
                                 unsigned int extra) {
  if (!ValidChannel(channel)) {
    saved_.bad_channel += 1;
    return;
  }
  // Detaching first lands the channel's pending read and frees its old space for the new buffer to
  // use. If the pool then has no room, the channel is left with no buffer, not with the old one.
  DetachBuffer(channel);
  const uint32_t r = uint32_t(size + 63u) & ~63u;
  const uint32_t a = AllocateBuffer(r);
  if (r != 0 && a == 0) {
    saved_.refused += 1;
    Printf("[quillrun] stream: buffer pool full (channel %d wants %u bytes)\n", channel, size);
    return;
  }
  // A zero-size buffer is kept with address 0 and takes no room in the window. An `extra` of 0
  // falls back to the size as asked, before rounding.
  buffers_[channel] = Buffer{r != 0 ? a : 0, r, value, extra != 0 ? extra : size};
  saved_.attaches += 1;
}

void StreamService::DetachBuffer(int channel) {
  if (!ValidChannel(channel)) {
    saved_.bad_channel += 1;
    return;
  }
  // The pending read lands while the buffer still belongs to this channel; afterwards the space
  // may go to another channel, and a late landing would overwrite its data.
  ForceChannel(channel);
  if (buffers_.erase(channel) != 0) saved_.detaches += 1;
}

uint32_t StreamService::FreeBufferMemory() const {
  uint64_t sum = 0;  // restored buffers may add up past 32 bits
  for (const auto& [channel, buffer] : buffers_) sum += buffer.reserved;
  return sum >= kWindowBytes ? 0 : uint32_t(kWindowBytes - sum);
}

uint32_t StreamService::ChannelBufferAddress(int channel) const {
  const auto it = buffers_.find(channel);
  return it == buffers_.end() ? 0 : it->second.address;
}

// Reads.

void StreamService::Read(int channel, int file, unsigned int offset, unsigned int size,
                         unsigned int destination) {
  if (!ValidChannel(channel)) {
    saved_.bad_channel += 1;
    return;
  }
  saved_.reads += 1;
  if (GetSwitches().trace) {
    Printf("[stream] ch%d read #%d +0x%X %u bytes -> 0x%08X\n", channel, file, offset, size,
           destination);
  }
  Issue(channel, file, offset, size, destination, false, 0);
}

void StreamService::ReadSoundBank(int channel, unsigned int bank, int file, unsigned int offset,
                                  unsigned int size) {
  if (!ValidChannel(channel)) {
    saved_.bad_channel += 1;
    return;
  }
  saved_.bank_reads += 1;
  if (GetSwitches().trace) {
    Printf("[stream] ch%d bank 0x%X read #%d +0x%X %u bytes\n", channel, bank, file, offset,
           size);
  }
  // A bank has no guest destination, so 0 is passed; Land looks at the sound bank flag before it
  // would use an address.
  Issue(channel, file, offset, size, 0, true, bank);
}

namespace {

// Hands the read of `n` bytes at `start` (cut to the image's end) to the reader thread as the
// record's job; the bytes it reads, none without a volume.
uint64_t SubmitRead(StreamService& service, const orvo::app::IsoFs* volume, uint64_t start,
                    uint64_t n, StreamService::Pending* record) {
  if (volume == nullptr) return 0;
  const uint64_t image = volume->ImageBytes();
  n = start >= image ? 0 : std::min(n, image - start);
  if (n == 0) return 0;
  service.AheadEntry(start, (unsigned long)n);
  // The job lives on the heap, so the pointer given to the reader thread stays good when Issue
  // later moves the record into pendings_.
  record->job.reset(new io::Job());
  record->job->offset = start;
  record->job->length = n;
  record->job->kind = record->sound_bank ? "sound bank" : "stream";
  io::Submit(record->job.get(), volume);
  return n;
}

}  // namespace

void StreamService::Issue(int channel, int file, uint32_t offset, uint32_t size,
                          uint32_t destination, bool sound_bank, uint32_t bank) {
  EnsureTiming();
  // A channel holds one pending read. A new one makes the old land now, so its bytes arrive before
  // the new read's and are not lost.
  if (pendings_.count(channel) != 0) ForceChannel(channel);
  const uint64_t c = Count();
  const double frame = FrameMs();
  Pending record;
  record.file = file;
  record.offset = offset;
  record.size = size;
  record.destination = destination;
  record.sound_bank = sound_bank;
  record.bank = bank;
  record.issued = c;

  const auto it = files_.find(file);
  const bool usable = it != files_.end() && it->second.found;
  const uint64_t base = usable ? it->second.base : 0;
  const uint32_t file_size = usable ? it->second.size : 0;
  uint64_t n = 0;
  // Two ways to get the bytes: a job on the reader thread, where `n` is the length expected, or a
  // direct read in this call, where `n` is the length received. Instant mode takes the direct way
  // because its read must land before the call returns.
  if (usable && !instant_ && ReaderAsync()) {
    n = offset >= file_size ? 0 : std::min(file_size - offset, size);
    n = SubmitRead(*this, n != 0 ? Volume() : nullptr, base + offset, n, &record);
    if (n != size) {
      saved_.short_reads += 1;
      if (uint64_t(offset) + size > file_size) SayShortRead(&it->second, offset, size);
    }
  } else {
    const double started = loading_ ? NowMs() : 0;
    ReadRange(file, offset, size, record.bytes);
    if (loading_) report_.device_ms += NowMs() - started;
    n = record.bytes.size();
  }

  if (usable && loading_ && n != 0) {
    report_.device_reads += 1;
    report_.device_bytes += n;
    ReadTiming::Position position = drive_->position();
    // Reads made during a load bypass the timing model, so its head is moved by hand to the sector
    // after the last one read. If the last byte is at 6143, that is sector 2 and the head goes to
    // 3. The next modelled read then starts from there.
    position.head = uint32_t(((base + offset + n - 1) >> 11) + 1);
    drive_->Restore(position);
    if (GetSwitches().trace) {
      Printf("[stream] ch%d read at the device's speed: #%d +0x%X %zu bytes @%llu (%s)\n",
             channel, file, offset, size_t(n), (unsigned long long)c,
             record.job ? "on the reader thread" : "in the call");
    }
  }

  // Nothing is left to wait for in these cases: instant mode, a missing file, an empty range, or a
  // load whose bytes were read in this call. They still pass through Land, so they count as
  // delivered and the channel never shows as busy.
  if (instant_ || !usable || n == 0 || (loading_ && !record.job)) {
    Land(record);
    return;
  }
  if (loading_) {
    record.device_speed = true;
    // Due does not look at this end for a device-speed read; it is there for PendingEndMs and the
    // trace.
    record.drive_end = frame * double(c + 1);
  } else {
    const uint64_t first = base + offset;
    const uint32_t s = uint32_t(first >> 11);
    // Counts the sectors touched, not n / 2048: 100 bytes at 2000 run from sector 0 to sector 1,
    // so k is 2.
    const uint32_t k = uint32_t(((first + n - 1) >> 11) - s + 1);
    // The issue time is the frame's start, so it does not depend on when in the frame the host got
    // here. The end must be fetched before another DueAtMs call replaces it.
    drive_->DueAtMs(c, frame * double(c), s, k);
    record.drive_end = drive_->last_end_ms();
    if (GetSwitches().trace) {
      Printf("[stream] ch%d issued #%d +0x%X %u bytes lba %u x%u @%llu -> drive end %.1f ms "
             "(frame edge %.1f)\n",
             channel, file, offset, size, s, k, (unsigned long long)c, record.drive_end,
             frame * double(c + 1));
    }
  }
  pendings_[channel] = std::move(record);
}

// A device-speed read is due when its bytes are there. A modelled read needs its drive end to have
// passed first, then its bytes. Deterministic mode leaves out the question whether the job is
// done, since the answer varies with host speed; Land then blocks for the bytes.
bool StreamService::Due(const Pending& pending, double now) const {
  const bool deterministic = GetSettings().deterministic;
  if (pending.device_speed) {
    return !pending.job || deterministic || io::Done(pending.job.get());
  }
  if (now < pending.drive_end) return false;
  return !pending.job || deterministic || GetSwitches().wait_card || io::Done(pending.job.get());
}

void StreamService::Land(Pending& pending) {
  if (pending.job) {
    io::Job* job = pending.job.get();
    // Blocks until the reader thread is done with the job; its buffer must not be taken before
    // that.
    io::Wait(job, pending.sound_bank ? "a sound bank's landing" : "a stream read's landing");
    if (job->done < job->length) {
      Printf("[quillrun] stream: the card gave %u of the %u bytes of #%d +0x%X\n",
             uint32_t(job->done), uint32_t(job->length), pending.file, pending.offset);
    }
    pending.bytes = std::move(job->bytes);
    // The buffer can be longer than what was read, so it is cut to the bytes that arrived.
    if (pending.bytes.size() > job->done) pending.bytes.resize(size_t(job->done));
    pending.job.reset();
  }
  saved_.delivered += 1;
  saved_.bytes += pending.bytes.size();
  // Comes before the test for empty bytes, so a bank read that gave nothing is still passed on, as
  // an empty bank.
  if (pending.sound_bank) {
    saved_.banks_delivered += 1;
    if (ports_.store_sound_bank) {
      ports_.store_sound_bank(pending.bank, std::move(pending.bytes));
    } else {
      audio::StoreSoundBank(pending.bank, std::move(pending.bytes));
    }
    return;
  }
  if (pending.bytes.empty()) return;
  uint8_t* target = GuestRange(pending.destination, pending.bytes.size());
  if (target != nullptr) {
    std::memcpy(target, pending.bytes.data(), pending.bytes.size());
  } else {
    Printf("[quillrun] stream: read of %zu bytes to 0x%08X is outside guest memory\n",
           pending.bytes.size(), pending.destination);
  }
}

void StreamService::LandPending(int channel, const char* place) {
  const auto it = pendings_.find(channel);
  if (it == pendings_.end()) return;
  // The record is taken out of the map before it lands, so the channel is already free during the
  // landing. References a caller holds to the map's entry are dead after this call, which is why
  // IsReading returns straight after it.
  Pending record = std::move(it->second);
  pendings_.erase(it);
  if (GetSwitches().trace) {
    // Taken before Land, which gives the job away. For a job this is the length asked for, not yet
    // the length received.
    const size_t count = record.job ? size_t(record.job->length) : record.bytes.size();
    Printf("[stream] ch%d landed at %s: #%d +0x%X %zu bytes (issued @%llu, drive end %.1f ms, "
           "frame %llu)\n",
           channel, place, record.file, record.offset, count,
           (unsigned long long)record.issued, record.drive_end, (unsigned long long)Count());
  }
  Land(record);
}

void StreamService::ForceChannel(int channel) {
  const auto it = pendings_.find(channel);
  if (it == pendings_.end()) return;
  // Must be asked before the landing, which waits for the job and would make it look finished
  // every time. The drive end plays no part here: a forced read lands however early it is.
  if (it->second.job && !io::Done(it->second.job.get())) report_.forced_while_busy += 1;
  saved_.forced += 1;
  LandPending(channel, "force");
}

void StreamService::NoteLate(Pending& pending) {
  // Counts each read once, although every later poll and boundary that finds it late comes through
  // here again.
  if (pending.noted_late) return;
  pending.noted_late = true;
  report_.late_reads += 1;
  report_.late_bytes += pending.job ? pending.job->length : 0;
}

void StreamService::OnBoundary(uint64_t boundary) {
  // Boundary 11 at 60 Hz stands for 183.3 ms, the same moment a poll in frame 10 measures against.
  const double now = FrameMs() * double(boundary);
  // Collected first, because LandPending erases from the map being walked.
  std::vector<int> due;
  for (auto& [channel, pending] : pendings_) {
    if (Due(pending, now)) {
      // The other case counted below is a modelled read whose drive end has passed while the
      // reader thread is still busy: it stays pending and the game goes on seeing it as reading.
      due.push_back(channel);
    } else if (!pending.device_speed && pending.drive_end <= now) {
      NoteLate(pending);
      report_.late_boundaries += 1;
    }
  }
  for (const int channel : due) {
    saved_.landed_at_boundary += 1;
    LandPending(channel, "boundary");
  }
}

int32_t StreamService::IsReading(int channel) {
  saved_.polls += 1;
  if (!ValidChannel(channel)) {
    saved_.bad_channel += 1;
    return 0;
  }
  const auto it = pendings_.find(channel);
  if (it == pendings_.end()) return 0;
  Pending& pending = it->second;
  const double now = FrameEndMs();
  // During a load the poll itself waits for the bytes, up to the budget, so the read can finish in
  // this frame and not cost the guest another one. With wait_card on, Land does the waiting and
  // the budget is no limit to it.
  if (pending.device_speed && pending.job && !Due(pending, now)) {
    const double budget = LoadPollBudgetMs();
    if (budget > 0) {
      bool land = GetSwitches().wait_card;
      if (!land) {
        io::WaitFor(pending.job.get(), budget, "a load's poll");
        land = io::Done(pending.job.get());
      }
      if (land) {
        saved_.landed_at_poll += 1;
        LandPending(channel, "poll");
        return 0;
      }
    }
  }
  if (Due(pending, now)) {
    saved_.landed_at_poll += 1;
    LandPending(channel, "poll");
    return 0;
  }
  if (!pending.device_speed && pending.drive_end <= now) {
    NoteLate(pending);
    report_.late_polls += 1;
  }
  saved_.busy_polls += 1;
  Clock* clock = TheClock();
  // Each busy answer is charged to the clock, so a guest loop that spins on this call does not
  // poll for free.
  if (clock != nullptr) clock->ChargeInFrame(kBusyPollCharge);
  if (GetSwitches().trace && saved_.busy_polls % 500 == 0) {
    Printf("[stream] ch%d busy poll x%llu: frame %llu ticks %llu in-frame %llu (drive end %.1f, "
           "edge %.1f)\n",
           channel, (unsigned long long)saved_.busy_polls, (unsigned long long)Count(),
           (unsigned long long)(clock != nullptr ? clock->Ticks() : 0),
           (unsigned long long)(clock != nullptr ? clock->in_frame_charge() : 0),
           pending.drive_end, now);
  }
  return 1;
}

int32_t StreamService::Wait(int channel) {
  saved_.waits += 1;
  if (!ValidChannel(channel)) {
    saved_.bad_channel += 1;
    return 0;
  }
  bool late_started = false;
  double late_start = 0;
  for (;;) {
    // Looked up anew on each pass: Boundary runs OnBoundary, which may land this read and erase
    // it. The wait is then over.
    const auto it = pendings_.find(channel);
    if (it == pendings_.end()) return 0;
    Pending& pending = it->second;
    // A device-speed read has no drive end to sit out; it goes straight to the landing, which
    // blocks for its bytes.
    if (pending.device_speed) break;
    Clock* clock = TheClock();
    // Lets frames pass until the drive end lies inside the current one. At 60 Hz in frame 10 with
    // an end of 210 ms, the frame ends are 183.3, 200.0 and 216.7, so two boundaries pass and the
    // read lands in frame 12.
    if (pending.drive_end > FrameEndMs()) {
      saved_.waits_on_drive += 1;
      if (clock == nullptr) break;  // no clock to let frames pass: land now
      clock->Boundary();
      continue;
    }
    if (!pending.job || GetSettings().deterministic || GetSwitches().wait_card ||
        io::Done(pending.job.get())) {
      break;
    }
    const double now = NowMs();
    if (!late_started) {
      late_started = true;
      late_start = now;
    }
    // The drive is done but the bytes are not. Frames keep passing for up to kCardPatienceMs of
    // host time, counted from the first late look; after that the landing blocks until the bytes
    // are in.
    if (now - late_start > kCardPatienceMs || clock == nullptr) break;
    NoteLate(pending);
    report_.parked_frames += 1;
    clock->Boundary();
  }
  saved_.landed_at_wait += 1;
  LandPending(channel, "wait");
  return 0;
}

void StreamService::SetLoading(bool on) {
  if (on == loading_) return;
  loading_ = on;
  if (ports_.pause_links) {
    ports_.pause_links(on);
  } else {
    io::PauseLinks(on);
  }
  if (on) {
    // Reads already under way stop following the model too, and those with their bytes in hand
    // become due at the next poll. Ending the load does not turn them back; they finish at device
    // speed.
    for (auto& [channel, pending] : pendings_) pending.device_speed = true;
  }
}

void StreamService::AheadEntry(unsigned long long start, unsigned long n) {
  const uint64_t budget = ports_.ahead_budget ? ports_.ahead_budget() : io::AheadBudget();
  if (budget == 0) return;
  const orvo::app::IsoFs* volume = Volume();
  archive::Entry entry;
  const bool covered = volume != nullptr ? archive::EntryAt(*volume, start, &entry)
                                         : archive::EntryAt(start, &entry);
  if (!covered) return;
  // The window ends with the archive entry, or kAheadMost bytes after the start if that comes
  // sooner.
  const uint64_t end = std::min<uint64_t>(entry.offset + entry.size, start + kAheadMost);
  // The first test guards the second: with a read that runs past `end`, the unsigned subtraction
  // would wrap to a huge number. A remainder of kAheadLeast or less is not worth a window.
  if (end < start + n || end - (start + n) <= kAheadLeast) return;
  if (volume == nullptr) return;
  const bool held = ports_.ahead_has ? ports_.ahead_has(start, n)
                                     : io::AheadHas(volume, start, start + n);
  // A read already covered starts no new window, so reading through an entry piece by piece does
  // not queue one for each piece.
  if (held) return;
  const bool made = ports_.read_ahead
                        ? ports_.read_ahead(start, end, n)
                        : io::ReadAhead(volume, start, end, io::Ahead::EntryWindow, "entry", n);
  if (made) report_.entries_ahead += 1;
}

uint64_t StreamService::PendingBytes(const Pending& pending) const {
  if (pending.job) {
    // Waits for the bytes but leaves the job with the record, so the read stays pending and lands
    // later as usual.
    io::Wait(pending.job.get(), "a save state");
    return std::min<uint64_t>(pending.job->done, pending.job->bytes.size());
  }
  return pending.bytes.size();
}

void StreamService::Reset() {
  // Must come before the pointer is cleared, or the old hook would stay on the clock and a second
  // one would join it at the next EnsureTiming.
  if (hook_clock_ != nullptr) hook_clock_->RemoveBoundaryHook(hook_id_);
  hook_clock_ = nullptr;
  hook_id_ = 0;
  state_ = 0;
  channel_count_ = 0;
  next_file_id_ = 0;
  last_file_size_ = 0;
  instant_known_ = false;
  hook_added_ = false;
  loading_ = false;
  report_ = Report{};
  files_.clear();
  buffers_.clear();
  // Pending reads are dropped here, not landed: guest memory gets none of their bytes.
  pendings_.clear();  // gives their jobs back
  drive_.reset();
  saved_ = Saved{};
}

void StreamService::ForgetClock(const Clock* clock) {
  if (clock == nullptr || hook_clock_ != clock) return;
  // Drops the pointer without calling the clock, so neither Reset nor the destructor touches it
  // afterwards. With hook_added_ cleared, the next EnsureTiming hooks the clock in use then.
  hook_clock_ = nullptr;
  hook_id_ = 0;
  hook_added_ = false;
}

// The one service.

void RegisterSection() {
  savestate::Register(
      orvo::savestate::MakeTag("QRST"), "qr::stream::StreamService", false,
      [](std::vector<uint8_t>& payload) { Service().Serialize(payload); },
      [](const savestate::Blob& blob, std::string& error) {
        return Service().Restore(blob.payload, &error);
      },
      [](const savestate::Blob& blob, std::string& error) {
        return Service().Check(blob.payload, &error);
      });
}

StreamService& Service() {
  if (g_service == nullptr) {
    // Takes a copy of the ports as they are now; later changes reach the service through
    // SetServicePorts.
    g_service = new StreamService(ServicePorts());  // lives until exit
    RegisterSection();
  }
  (void)g_preparer;
  return *g_service;
}

bool ServiceMade() { return g_service != nullptr; }

void LogWindow(unsigned long long first, unsigned long long last) {
  static uint64_t snapshot[8] = {};
  StreamService& service = Service();
  const StreamService::Report& r = service.report();
  const Ports& ports = ServicePorts();
  const uint64_t now[8] = {r.late_reads,      r.late_bytes,         r.late_polls,
                           r.late_boundaries, r.parked_frames,      r.forced_while_busy,
                           r.entries_ahead,   ports.music_not_ready ? ports.music_not_ready() : audio::MusicNotReady()};
  uint64_t grown[8];
  // The counters run on, so a line shows growth since the last printed one: 7 late reads then and
  // 9 now print as 2.
  for (int i = 0; i < 8; ++i) grown[i] = now[i] - snapshot[i];
  // Late polls and boundaries are left out of the test, since they can grow for a read counted in
  // an earlier window. A quiet return leaves the snapshot alone, so that growth is carried into
  // the next line printed.
  const bool quiet = grown[0] == 0 && grown[4] == 0 && grown[5] == 0 && grown[6] == 0 &&
                     grown[7] == 0;
  if ((first != 0 || last != 0) && quiet) return;
  Printf("[qr.stream] presents %llu-%llu: %llu reads put off for the card (%.1f MB: the drive "
         "model's time came before the card's bytes; the game polled on -- %llu polls and %llu "
         "boundaries found them still reading), %llu frames parked for the card in a wait, %llu "
         "landings forced while the card had them; %llu archive entries read ahead from their "
         "first read; the music not ready yet for the card %llu times (its window's first "
         "blocks)\n",
         first, last, (unsigned long long)grown[0], double(grown[1]) / 1048576.0,
         (unsigned long long)grown[2], (unsigned long long)grown[3],
         (unsigned long long)grown[4], (unsigned long long)grown[5],
         (unsigned long long)grown[6], (unsigned long long)grown[7]);
  std::memcpy(snapshot, now, sizeof snapshot);
}

namespace testing {
// A drive model already made keeps the scale it was built with; the new one is used once Reset has
// dropped that model.
void RereadSwitches() { SwitchStore() = ReadSwitches(); }
void SetServicePorts(Ports ports) {
  ServicePorts() = std::move(ports);
  if (g_service != nullptr) g_service->SetPortsForTesting(ServicePorts());
}
}  // namespace testing

}  // namespace qr::stream
