// Eager textures: decodes ahead on the build workers, making between pictures and at the first
// draw, the switch, mip levels and the counters.
#include "hle/gfx/eager_textures.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <thread>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "hle/diag/prof.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/textures.h"
#include "hle/load/load_accounting.h"

namespace qr::gfx {
namespace {

// The mutex guards the pointer alone, not the state behind it. Callers take their own shared_ptr
// copy, so a state reset out of the slot lives on until the last job or call using it has
// finished.
struct EagerSlot {
  std::mutex mutex;
  std::shared_ptr<EagerTextures> eager;
};

EagerSlot& Slot() {
  static EagerSlot slot;
  return slot;
}

std::shared_ptr<EagerTextures> MakeEager() {
  auto eager = std::make_shared<EagerTextures>();
  // A first character of 0 turns the feature off, 2 keeps it on but leaves the decode to the first
  // draw, and anything else is plain on. With the variable unset the defaults of EagerTextures
  // stand.
  if (orvo::env::IsSet("QR_GFX_EAGER_TEXTURES")) {
    const char first = orvo::env::FirstChar("QR_GFX_EAGER_TEXTURES");
    eager->on = first != '0';
    eager->first_draw_only = first == '2';
  }
  // Applied after the switch above, so dumping wins over it: even with QR_GFX_EAGER_TEXTURES=2
  // both flags end false.
  if (orvo::env::IsSet("QR_GFX_DUMP_TEXTURES")) eager->on = eager->first_draw_only = false;
  const char* how = !eager->on ? "decoded and made at their load on the game thread"
                    : eager->first_draw_only
                        ? "decoded and made at their first draw only (=2: a diagnosis of the "
                          "draws' path)"
                        : "decoded ahead on the builders at their load and made between pictures "
                          "or at their first draw";
  orvo::notice::Printf("[qr.gfx] textures: %s (QR_GFX_EAGER_TEXTURES)\n", how);
  return eager;
}

uint64_t MicrosSince(int64_t start_ns) {
  const int64_t d = load::NowNs() - start_ns;
  // A difference of zero or less gives 0 instead of wrapping to a huge unsigned count. Division
  // truncates: 1999 ns counts as 1 us.
  return d > 0 ? uint64_t(d / 1000) : 0;
}

// Makes the GPU texture of a decoded pending texture on the render thread and frees its levels.
void MakePending(EagerTextures& eager, PendingTexture& p) {
  // The caller must have seen kDecoded through an acquire load and taken the record out of the
  // pending map first; that removal is what keeps a texture from being made twice.
  const int64_t start = load::NowNs();
  const DecodedTexture& d = p.decoded;
  if (orve_draw_texture_create_reserved_gpu_alpha(p.device, p.handle, d.width, d.height,
                                                  d.texels.data()) > 0) {
    SetLevels(p.device, p.handle, d);
  }
  const uint64_t us = MicrosSince(start);
  load::NoteRenderTexture(double(us) / 1000.0);
  eager.make_us += us;
  eager.age_us += MicrosSince(p.load_ns);
  ++eager.made;
  // Frees the texels now. A build job or another holder may still keep the record itself alive for
  // a while.
  p.decoded = DecodedTexture{};
}

// The device's resolver: makes a reserved texture at the draw that first uses it.
bool ResolveTexture(EagerTextures& eager, uint32_t handle) {
  // Holding a reference of its own keeps the record valid once the lock is released, even if
  // DropPending erases the map entry during the decode or the wait.
  PendingPtr p;
  {
    std::lock_guard<std::mutex> lock(eager.mutex);
    const auto it = eager.pending.find(handle);
    if (it == eager.pending.end()) return false;
    p = it->second;
  }
  static const uint16_t section = prof::Register("texture: made at its first draw");
  prof::SectionScope mark(section);
  // Three cases. Still queued: this thread wins the claim and decodes here, and the worker's later
  // Claim fails and ends its job. Being decoded: wait for it. Already decoded or failed: neither
  // branch runs.
  if (p->Claim()) {
    DecodePending(eager, *p);
    ++eager.decoded_at_draw;
  } else if (p->state.load(std::memory_order_acquire) == PendingTexture::kDecoding) {
    // A worker is decoding it: short polls, the decode is usually nearly done.
    const int64_t start = load::NowNs();
    ++eager.draw_waits;
    while (p->state.load(std::memory_order_acquire) == PendingTexture::kDecoding) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    eager.draw_wait_us += MicrosSince(start);
  }
  const bool failed = p->state.load(std::memory_order_acquire) == PendingTexture::kFailed;
  {
    std::lock_guard<std::mutex> lock(eager.mutex);
    const auto it = eager.pending.find(handle);
    // The lock was released meanwhile, so the handle may have been dropped and queued again with a
    // new record. Comparing pointers leaves that newer entry alone. A handle the worker still puts
    // on the ready list is skipped later, as its entry is gone.
    if (it != eager.pending.end() && it->second == p) eager.pending.erase(it);
    if (failed) eager.failures.push_back(p);
  }
  if (failed) return false;
  MakePending(eager, *p);
  ++eager.made_at_draw;
  return true;
}

// The process's eager state rather than the user pointer: a state replaced by a test reset is
// never reached through a device that outlived it.
int32_t ResolveThunk(void*, uint32_t handle) { return ResolveTexture(*Eager(), handle) ? 1 : 0; }

}  // namespace

std::shared_ptr<EagerTextures> Eager() {
  EagerSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  // Made under the lock, so two threads asking first at the same time get one state and the switch
  // is read once.
  if (slot.eager == nullptr) slot.eager = MakeEager();
  return slot.eager;
}

bool EagerTexturesOn() { return Eager()->on; }

void QueuePending(const std::shared_ptr<EagerTextures>& eager, const PendingPtr& pending) {
  {
    std::lock_guard<std::mutex> lock(eager->mutex);
    // The entry goes in before the job is posted: a job that finished first would put a handle on
    // the ready list that MakeReadyTextures could not find and would throw away. An older entry
    // for the same handle is replaced.
    eager->pending[pending->handle] = pending;
  }
  ++eager->queued;
  // The record then stays queued until ResolveTexture claims it at a draw.
  if (eager->first_draw_only) return;
  // The job captures both shared pointers by value, so the record and the state outlast a
  // DropPending or a ForgetEagerTextures while it waits or runs.
  PostBackgroundJob(BuildJob::Of([eager, pending] {
    if (!pending->Claim()) return;
    {
      static const uint16_t section = prof::Register("texture: decode ahead (a worker)");
      prof::SectionScope mark(section);
      DecodePending(*eager, *pending);
    }
    {
      std::lock_guard<std::mutex> lock(eager->mutex);
      // Pushed only after DecodePending has stored the final state, so the reader finds the record
      // decoded or failed. Failed ones are pushed too, since MakeReadyTextures moves them to the
      // failures list.
      eager->ready.push_back(pending->handle);
    }
    ++eager->decoded_ahead;
    Gfx& gfx = State();
    if (gfx.render_running.load(std::memory_order_acquire)) gfx.NoteTexturesReady();
  }));
}

void DropPending(EagerTextures& eager, uint32_t handle) {
  std::lock_guard<std::mutex> lock(eager.mutex);
  // Only the map's reference goes. A decode under way carries on with the job's own reference, and
  // its handle is later skipped for want of an entry.
  if (eager.pending.erase(handle) != 0) ++eager.dropped;
}

void DecodePending(EagerTextures& eager, PendingTexture& p) {
  // The caller must have won Claim, which makes this thread the record's sole writer. The
  // floating-point environment belongs to the thread, so the saved one has to come back or later
  // work on this thread would run under the loader's rounding and flags.
  fenv_t saved;
  std::fegetenv(&saved);
  std::fesetenv(&p.env);
  const int64_t start = load::NowNs();
  const TextureHeader header = TextureHeader::Read(p.header.data());
  const std::vector<uint8_t>& data = *p.data;
  const bool ok =
      DecodeTextureResource(header, data.data(), data.size(), &p.decoded, &p.error);
  std::fesetenv(&saved);
  const uint64_t us = MicrosSince(start);
  eager.decode_us += us;
  load::NoteDecodeElsewhere(double(us) / 1000.0, ok ? p.decoded.LevelBytes() : 0);
  p.data.reset();
  // Must stay the last write to the record: from here other threads may read or clear it. The
  // release store pairs with the acquire loads in ResolveTexture and MakeReadyTextures, which
  // makes the decoded levels and the error text visible to them.
  p.state.store(ok ? PendingTexture::kDecoded : PendingTexture::kFailed,
                std::memory_order_release);
}

// Returns false once the ready list is empty, true when `interrupt` stopped it with handles left.
// The interrupt is asked only after a texture was made, so a call makes at least one if any can be
// made.
bool MakeReadyTextures(const std::function<bool()>& interrupt) {
  const std::shared_ptr<EagerTextures> eager = Eager();
  for (;;) {
    PendingPtr p;
    {
      std::lock_guard<std::mutex> lock(eager->mutex);
      if (eager->ready.empty()) return false;
      const uint32_t handle = eager->ready.front();
      eager->ready.pop_front();
      const auto it = eager->pending.find(handle);
      // No entry means the texture was dropped or already made at its first draw.
      if (it == eager->pending.end()) continue;
      const int32_t state = it->second->state.load(std::memory_order_acquire);
      // The handle was queued again and this ready entry belongs to the earlier record. The new
      // record is still to be decoded and stays in the map.
      if (state != PendingTexture::kDecoded && state != PendingTexture::kFailed) continue;
      p = it->second;
      // Erased under the lock, so ResolveTexture can no longer find the record. The making below
      // then runs unlocked, and loads and workers are not held up by it.
      eager->pending.erase(it);
      if (state == PendingTexture::kFailed) {
        eager->failures.push_back(p);
        continue;
      }
    }
    MakePending(*eager, *p);
    ++eager->made_between;
    if (interrupt && interrupt()) {
      std::lock_guard<std::mutex> lock(eager->mutex);
      return !eager->ready.empty();
    }
  }
}

void InstallTextureResolver(orve_draw* device) {
  const std::shared_ptr<EagerTextures> eager = Eager();
  if (!eager->on || device == nullptr) return;
  orve_draw_set_texture_resolver(device, &ResolveThunk, nullptr);
  Gfx& gfx = State();
  // The step is put in only while the render thread is not marked running, so it is not exchanged
  // under that thread.
  if (!gfx.render_running.load(std::memory_order_acquire)) {
    gfx.steps.make_textures = &MakeReadyTextures;
  }
}

void SetLevels(orve_draw* device, uint32_t handle, const DecodedTexture& decoded) {
  if (handle == 0 || decoded.mips.empty()) return;
  static const bool tint = orvo::env::IsSet("QR_GFX_DIAG_MIP_TINT");
  std::vector<std::vector<uint32_t>> tinted;
  std::vector<const void*> levels;
  for (const std::vector<uint32_t>& level : decoded.mips) {
    if (tint) {
      // Each tinted level keeps the real level's texel count. The pointers stay good as `tinted`
      // grows, because moving an inner vector keeps its heap buffer.
      tinted.emplace_back(level.size(), 0xFFFF00FFu);  // bytes FF 00 FF FF: opaque magenta
      levels.push_back(tinted.back().data());
    } else {
      levels.push_back(level.data());
    }
  }
  orve_draw_texture_set_mips(device, handle, int32_t(levels.size()), levels.data());
}

void PrintDecodeFailure(uint32_t address, const TextureHeader& h, const std::string& error) {
  orvo::notice::Printf(
      "[qr.gfx] texture %#x: decode failed: %s (psm %u upload %u %ux%u levels %u)\n", address,
      error.c_str(), unsigned(h.psm), unsigned(h.upload_psm), h.Width(), h.Height(),
      unsigned(h.levels));
}

EagerTextureCounts ReadEagerTextureCounts(bool clear) {
  const std::shared_ptr<EagerTextures> eager = Eager();
  EagerTextures& e = *eager;
  // An exchange reads and zeroes in one step, so an increment from another thread lands in this
  // reading or the next. The counters are taken one after another and need not agree exactly with
  // each other.
  auto take = [clear](std::atomic<uint64_t>& c) { return clear ? c.exchange(0) : c.load(); };
  EagerTextureCounts n;
  n.queued = take(e.queued);
  n.decoded_ahead = take(e.decoded_ahead);
  n.decoded_at_draw = take(e.decoded_at_draw);
  n.draw_waits = take(e.draw_waits);
  n.draw_wait_us = take(e.draw_wait_us);
  n.made_between = take(e.made_between);
  n.made_at_draw = take(e.made_at_draw);
  n.dropped = take(e.dropped);
  n.failures_swept = take(e.failures_swept);
  n.decode_us = take(e.decode_us);
  n.make_us = take(e.make_us);
  n.age_us = take(e.age_us);
  n.made = take(e.made);
  std::lock_guard<std::mutex> lock(e.mutex);
  // A current size rather than a counter; clearing does not touch it.
  n.pending = e.pending.size();
  return n;
}

std::string EagerTextureCensusLine() {
  if (!EagerTexturesOn()) return {};
  // Clears as it reads, so a line covers the time since the previous call, and a quiet interval
  // gives no line even with textures pending.
  const EagerTextureCounts n = ReadEagerTextureCounts(true);
  if ((n.queued | n.decoded_ahead | n.decoded_at_draw | n.draw_waits | n.made_between |
       n.made_at_draw | n.dropped | n.failures_swept | n.made) == 0) {
    return {};
  }
  using U = unsigned long long;
  char line[640];
  // The average age divides the summed ages by the count: 6000 us over 3 textures prints as 2 ms,
  // and none made prints 0.
  std::snprintf(
      line, sizeof line,
      "[qr.load] textures ahead of their use (QR_GFX_EAGER_TEXTURES): %llu loaded (ids "
      "reserved, the game thread not waiting); decoded on the workers %llu, at a draw %llu (and "
      "%llu waited for a worker's decode, %.1f ms), %.1f ms of decoding; made between pictures "
      "%llu, at their first draw %llu (%.1f ms making); a load to its texture made %.0f ms on "
      "average; released before made %llu; failed %llu; %u pending now\n",
      U(n.queued), U(n.decoded_ahead), U(n.decoded_at_draw), U(n.draw_waits),
      double(n.draw_wait_us) / 1000.0, double(n.decode_us) / 1000.0, U(n.made_between),
      U(n.made_at_draw), double(n.make_us) / 1000.0,
      n.made > 0 ? double(n.age_us) / 1000.0 / double(n.made) : 0.0, U(n.dropped),
      U(n.failures_swept), unsigned(n.pending));
  return line;
}

namespace testing {
void ForgetEagerTextures() {
  EagerSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  slot.eager.reset();
}
}  // namespace testing

}  // namespace qr::gfx
