/*
 * Records a run into one folder: Arm creates a verifier and the text files, the later calls feed
 * in pictures, sound and game states, and Finalize adds the closing totals. All of it works on one
 * process-wide Harness, and the event calls do nothing until Arm has raised the armed flag.
 * Picture calls and Finalize share picture_mutex, while the state trace belongs to the game thread
 * and is written without it.
 */
#include "hle/diag/harness.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/env.h"
#include "engine/config/config.h"
#include "engine/gl/orve_draw.h"
#include "engine/verify/verify_host.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"

namespace qr::harness {
namespace {

// No real key can equal this: with three six-bit states the largest is 63 * 4096 + 63 * 64 + 63 =
// 262143.
constexpr uint64_t kNoStateKey = ~uint64_t(0);
constexpr const char* kDrawnRenderer = "orve_draw/gl";
constexpr const char* kNoRenderer = "none";

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct Harness {
  std::atomic<bool> armed{false};
  std::unique_ptr<orvo::verify::VerifyHost> verifier;
  std::string folder;
  int32_t hook = 0;  // the clock's id of the "harness" hook, 0 for none

  // The picture side (render thread), under picture_mutex with finalising.
  std::mutex picture_mutex;
  File pdesc;
  std::vector<uint8_t> picture, reversed;
  std::vector<uint64_t> save_at;  // QR_HARNESS_SAVE_AT's keys, sorted
  // Counts only pictures whose pixels were read back, not those recorded with hash 0.
  uint64_t presents = 0;
  int32_t frame_width = 0, frame_height = 0;

  // The game thread's state trace.
  File trace;
  uint64_t last_boundary = 0;
  uint64_t last_state_key = kNoStateKey;
  std::string state_trace;
  uint64_t state_trace_lines = 0;
};

Harness& H() {
  static Harness* harness = new Harness;  // lives until exit, past every static's destructor
  return *harness;
}

FILE* OpenIn(const std::string& dir, const char* name) {
  return std::fopen((dir + "/" + name).c_str(), "wb");
}

// The zero line of a picture without a description; not flushed by itself.
void ZeroLine(Harness& h, uint64_t key) {
  if (h.pdesc != nullptr)
    std::fprintf(h.pdesc.get(), "%llu,0,0,0,0,0,0,0,0,0,0\n", (unsigned long long)key);
}

// The caller holds picture_mutex. The verifier gets the key's low 32 bits, the description line
// all 64.
void RecordUndrawn(Harness& h, uint64_t key, bool zero_line) {
  h.verifier->OnPresentHashed(uint32_t(key), 0, kNoRenderer);
  if (zero_line) ZeroLine(h, key);
}

// The keys of QR_HARNESS_SAVE_AT ("K[,K...]", decimal), sorted; a piece that is not a whole
// number is skipped, and at most kMostSaveKeys are kept.
constexpr size_t kMostSaveKeys = 4096;
std::vector<uint64_t> SaveKeys() {
  std::vector<uint64_t> keys;
  const std::string list = orvo::env::Text("QR_HARNESS_SAVE_AT").value_or("");
  // The comparison includes the end so that the last piece is handled; `at` then becomes size + 1
  // and the loop stops. An unset variable makes one pass over an empty piece.
  for (size_t at = 0; at <= list.size() && keys.size() < kMostSaveKeys;) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string piece = list.substr(at, comma - at);
    at = comma + 1;
    // Nineteen digits are at most 9999999999999999999, below 2^64, so stoull cannot throw for a
    // piece that passes.
    if (piece.empty() || piece.size() > 19 ||
        piece.find_first_not_of("0123456789") != std::string::npos)
      continue;
    keys.push_back(std::stoull(piece));
  }
  // Saved uses a binary search, which needs this order.
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool Saved(const Harness& h, uint64_t key) {
  return orvo::env::BeginsWith1("QR_HARNESS_SAVE") ||
         std::binary_search(h.save_at.begin(), h.save_at.end(), key);
}

void SavePicture(const Harness& h, uint64_t key, int32_t w, int32_t ht) {
  char path_tail[40];
  std::snprintf(path_tail, sizeof path_tail, "/frame_%06llu.ppm", (unsigned long long)key);
  File f(std::fopen((h.folder + path_tail).c_str(), "wb"));
  if (f == nullptr) return;
  std::fprintf(f.get(), "P6\n%d %d\n255\n", w, ht);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int32_t y = 0; y < ht; ++y) {
    const uint8_t* src = h.picture.data() + size_t(y) * size_t(w) * 4;
    // Copies three of the four bytes of a pixel, as this format has no fourth channel.
    for (int32_t x = 0; x < w; ++x) std::memcpy(&row[size_t(x) * 3], src + size_t(x) * 4, 3);
    std::fwrite(row.data(), 1, row.size(), f.get());
  }
}

}  // namespace

bool Arm(const std::string& dir, const std::string& build_id, std::string* error) {
  Harness& h = H();
  if (h.armed) return true;
  orvo::Config settings;
  settings.harness.out_dir = dir;
  settings.meta.profile = GetSettings().deterministic ? "deterministic" : "play";
  h.verifier = std::make_unique<orvo::verify::VerifyHost>();
  if (!h.verifier->Arm(settings, build_id, kTitle, error, {{"port", "quillrun"}})) {
    // Dropping the verifier makes LegDir empty again and lets a later Arm start afresh.
    h.verifier.reset();
    return false;
  }
  h.verifier->SetMemLane(false);
  h.folder = dir;
  h.trace.reset(OpenIn(dir, "state.trace"));
  {
    std::lock_guard<std::mutex> lock(h.picture_mutex);
    h.pdesc.reset(OpenIn(dir, "frames.pdesc"));
    h.save_at = SaveKeys();
    if (h.pdesc != nullptr) {
      std::fputs("# key,w,h,lum_sky,lum_mid,lum_ground,mean_r,mean_g,mean_b,clear_share,dhash\n",
                 h.pdesc.get());
      std::fflush(h.pdesc.get());
    }
  }
  // Raised only once the verifier and the files exist, so a render thread that sees the flag
  // through Armed also sees them. It must come before the Set below, which ignores keys while
  // unarmed.
  h.armed = true;
  h.hook = Services::Get().clock().AddBoundaryHook("harness", OnBoundary);
  Set("harness", "port");
  return true;
}

bool Armed() { return H().armed.load(std::memory_order_acquire); }

// Takes no lock, because Finalize calls it while holding picture_mutex, which is not recursive.
void Set(const std::string& key, const std::string& value) {
  Harness& h = H();
  if (!h.armed || h.verifier == nullptr) return;
  if (orvo::verify::RunMeta* meta = h.verifier->meta()) meta->Set(key, value);
}

void OnPresent(orve_draw* device, uint64_t key) {
  Harness& h = H();
  if (!Armed()) return;
  std::lock_guard<std::mutex> lock(h.picture_mutex);
  int32_t w = 0, ht = 0;
  // The call without a buffer serves to learn the size; w and ht stay 0 if it reports none, and
  // the picture counts as undrawn.
  if (device != nullptr) orve_draw_read_presented(device, nullptr, 0, &w, &ht);
  if (device == nullptr || w <= 0 || ht <= 0) {
    RecordUndrawn(h, key, true);
    return;
  }
  const size_t row_bytes = size_t(w) * 4, bytes = row_bytes * size_t(ht);
  // The buffers grow but never shrink here, so after a larger picture their size exceeds `bytes`,
  // and `bytes` is what must be passed on.
  if (h.picture.size() < bytes) h.picture.resize(bytes);
  // The second read reports the size again; a picture that no longer matches the first answer is
  // not hashed.
  if (orve_draw_read_presented(device, h.picture.data(), bytes, &w, &ht) != 1 ||
      size_t(w) * 4 * size_t(ht) != bytes) {
    RecordUndrawn(h, key, false);
    return;
  }
  if (h.reversed.size() < bytes) h.reversed.resize(bytes);
  // The verifier receives the rows bottom first, while the description and the saved file use the
  // unreversed copy. With three rows, row 0 takes row 2 and row 1 stays.
  for (int32_t i = 0; i < ht; ++i)
    std::memcpy(&h.reversed[size_t(i) * row_bytes], &h.picture[size_t(ht - 1 - i) * row_bytes],
                row_bytes);
  h.verifier->OnPresent(uint32_t(key), h.reversed.data(), w, ht, 1, kDrawnRenderer);
  if (h.pdesc != nullptr) {
    std::fprintf(h.pdesc.get(), "%llu,%s\n", (unsigned long long)key,
                 Describe(h.picture.data(), w, ht, 4).c_str());
    std::fflush(h.pdesc.get());
  }
  if (Saved(h, key)) SavePicture(h, key, w, ht);
  ++h.presents;
  h.frame_width = w;
  h.frame_height = ht;
}

void OnPresentSkipped(uint64_t key) {
  Harness& h = H();
  if (!Armed()) return;
  std::lock_guard<std::mutex> lock(h.picture_mutex);
  RecordUndrawn(h, key, true);
}

void OnAudioTick(const float* frames, uint32_t frame_count) {
  Harness& h = H();
  if (!Armed()) return;
  // Clamped because a larger count would turn negative in the signed parameter.
  const int32_t count = frame_count > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(frame_count);
  h.verifier->OnBoundary(frames, count, {});
}

void OnBoundary(uint64_t boundary) {
  Harness& h = H();
  if (!Armed()) return;
  h.last_boundary = boundary;
  uint32_t current = 0, previous = 0, next = 0;
  if (!ReadGameState(&current, &previous, &next)) return;
  // Each state fills its own six bits: current 12, previous 11 and next 24 give 768 + 45056 + 24 =
  // 45848, from which (key >> 6) & 63 recovers 12.
  const uint64_t key = uint64_t(current) * 64 + uint64_t(previous) * 4096 + next;
  if (key == h.last_state_key) return;
  const uint64_t former = h.last_state_key;
  h.last_state_key = key;
  // A change of the previous or the next state alone is no new state.
  if (former != kNoStateKey && ((former >> 6) & 63) == current) return;
  const char* name = StateName(current);
  if (h.trace != nullptr) {
    std::fprintf(h.trace.get(), "%llu,%u,%s\n", (unsigned long long)boundary, current, name);
    std::fflush(h.trace.get());
  }
  ++h.state_trace_lines;
  // Entries are joined as in "Playing@300;Paused@420", without a trailing separator.
  if (!h.state_trace.empty()) h.state_trace += ';';
  h.state_trace += std::string(name) + "@" + std::to_string(boundary);
}

void Finalize() {
  Harness& h = H();
  if (!Armed()) return;
  std::lock_guard<std::mutex> lock(h.picture_mutex);
  Set("boundaries", std::to_string(h.last_boundary));
  Set("presents", std::to_string(h.presents));
  Set("frame_size", std::to_string(h.frame_width) + "x" + std::to_string(h.frame_height));
  Set("state_trace", h.state_trace);
  Set("state_trace_lines", std::to_string(h.state_trace_lines));
  h.verifier->Finalize();
  // The harness stays armed, so later calls still arrive; the null pointers left here make them
  // skip the file lines.
  h.trace.reset();
  h.pdesc.reset();
}

const std::string& LegDir() {
  static const std::string kNone;
  Harness& h = H();
  return h.verifier != nullptr ? h.verifier->leg() : kNone;
}

namespace testing {
void Reset() {
  Harness& h = H();
  // The hook goes first, so that the clock no longer calls into a harness being taken apart.
  if (h.hook != 0) Services::Get().clock().RemoveBoundaryHook(h.hook);
  std::lock_guard<std::mutex> lock(h.picture_mutex);
  h.armed = false;
  h.verifier.reset();
  h.folder.clear();
  h.hook = 0;
  h.pdesc.reset();
  h.trace.reset();
  h.presents = 0;
  h.frame_width = h.frame_height = 0;
  h.last_boundary = 0;
  h.last_state_key = kNoStateKey;
  h.state_trace.clear();
  h.state_trace_lines = 0;
}
}  // namespace testing

}  // namespace qr::harness
