// Load accounting: the host work the game's loading causes between two frame boundaries (texture
// decoding, model parts, meshes, disc waits, releases), reported as a " load: " suffix on the
// clock's slow-tick line, a per-window summary line, and the "not logged" summaries of the slow
// tick and slow picture logs. Nothing here changes what the game computes.
//
// Tick notes, EndTick and the loading hook run on the game thread; the render-thread notes, the
// window and slow-picture calls may run on other threads: every window and slow-log counter is a
// 64-bit atomic, and the longest-tick text and each slow-log table have a one-byte spin lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qr::load {

// The ten kinds of host load work. Any other value is ignored by every operation.
enum class Work : uint32_t {
  TextureDecode = 0,  // count: textures decoded, bytes: texture bytes, time: decoding
  TextureMake = 1,    // count: textures made, time: waiting for the render thread
  TextureRelease = 2, // count: releases, time: waiting
  ModelPart = 3,      // count: parts decoded, time: decoding
  ModelPartWait = 4,  // time: waiting for a build
  MeshAsk = 5,        // count: meshes asked
  MeshPost = 6,       // count: meshes posted, bytes: vertices, time: posting
  MeshWait = 7,       // time: waiting
  DiscWait = 8,       // count: waits, time: waiting for a disc read job
  ModelRelease = 9,   // count: releases, time: releasing
};
inline constexpr uint32_t kWorkKinds = 10;

// GPU allocation totals from an optional source.
struct GpuAllocs {
  uint64_t allocations = 0;
  uint64_t bytes = 0;
  uint64_t frees = 0;
  uint64_t micros = 0;
};

// Monotonic clock in nanoseconds.
int64_t NowNs();
// True when no game thread is recorded yet, else whether the caller is the recorded game thread.
bool OnGameThread();

// Adds to the tick notes of the kind (game thread only, once it is known).
void Note(Work kind, double ms, uint32_t count, uint64_t bytes);

// A scoped timer: on destruction adds its elapsed time, count and bytes to its kind, as Note.
class Timed {
 public:
  Timed(Work kind, uint32_t count = 0, uint64_t bytes = 0);
  ~Timed();
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;

  uint32_t count;
  uint64_t bytes;

 private:
  Work kind_;
  int64_t start_ns_;
};

// Render, build and decoding threads.
void NoteRenderTexture(double ms);
void NoteRenderMeshes(uint32_t meshes, double ms);
void NoteRenderJob(double ms);
void NoteDecodeElsewhere(double ms, uint64_t bytes);

void SetGpuAllocSource(std::function<GpuAllocs()> source);

// Closes the tick of boundary `boundary`, `ms` long (0 when the clock does not time ticks).
// `detail`, when given, receives " load: " and the tick's description when the tick noted work.
void EndTick(uint64_t boundary, double ms, std::string* detail);
// The window line (empty when the window saw no tick); resets the window totals.
std::string WindowLine(uint64_t first_present, uint64_t last_present);

// Whether a slow tick of `ms` (over `threshold_ms`) gets its own line (QR_TICK_LOG_CAP).
bool TickLineWanted(double ms, double threshold_ms);
// A slow tick that got no line; `section` is the tick's top profiler section or null. Names are
// kept by pointer: they must live for the whole run.
void NoteTickNotLogged(uint64_t boundary, double ms, const char* section);
// The same for slow pictures (QR_PICTURE_LOG_CAP), by present number.
bool PictureLineWanted(double ms, double threshold_ms);
void NotePictureNotLogged(uint64_t present, double ms, const char* section);
// The "not logged" summaries of both slow logs for the window; resets their counters.
std::string TickLogLine(uint64_t first_present, uint64_t last_present);

// The long-tick threshold in ms (QR_LOAD_LONG_MS, default 25).
double LongTickMs();

namespace testing {
// Forgets every total, note, the game thread and the GPU source, and reads the switches again.
void Reset();
}  // namespace testing

}  // namespace qr::load

namespace qr {
class Clock;
}

namespace qr::loading {

// Clears the loading-period state and the device-speed flag, adds the boundary hook "loads" to
// the clock (the locator's when none is given) and prints the "loads:" line.
void Install(Clock* clock = nullptr);
// The hook's work at boundary n: follows the game's loading screens, prints a line per loading
// period and switches the stream service's loading mode.
void OnBoundary(uint64_t boundary);
bool DeviceSpeed();
// Device speed on and no stream read in flight.
bool ReadsDone();

namespace testing {
void Reset();
}  // namespace testing

}  // namespace qr::loading

namespace qr {
// The host function of the import orve_system_load_reads_done: 1 (and counted) when the loader's
// reads are all in at the device's speed, else 0.
int32_t orve_system_load_reads_done();
}  // namespace qr
