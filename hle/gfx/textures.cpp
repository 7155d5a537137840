// The game thread's side of the textures: loads, releases, the failure sweep, the texture map and
// sources, the handle cache and the texture dumps.
#include "hle/gfx/textures.h"

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "hle/diag/prof.h"
#include "hle/gfx/eager_textures.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/scene.h"
#include "hle/load/load_accounting.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {

// ResetTextures leaves this count as it is, so an epoch remembered by a cache does not match again
// after a reset.
uint64_t g_texture_epoch = 0;

namespace {

struct GameTextures {
  TextureMap map;
  std::map<uint32_t, TextureSource> sources;
  std::unique_ptr<Materials> materials;
  const MainMemory* memory = nullptr;  // the memory `materials` reads
};

// Made at the first call and shared by every function here without a lock, which is why the
// callers must be on the game thread.
GameTextures& Game() {
  static GameTextures textures;
  return textures;
}


// Reads a full 96 bytes at `header`. A reload of `t` overwrites the entry in place; the data is
// shared with the caller, not copied.
void KeepSource(uint32_t t, const uint8_t* header,
                std::shared_ptr<const std::vector<uint8_t>> data) {
  TextureSource& s = Game().sources[t];
  std::memcpy(s.header.data(), header, kTextureHeaderBytes);
  s.data = std::move(data);
}

// Maps `t` to `handle`, keeps its source and counts it.
void Enter(uint32_t t, uint32_t handle, const uint8_t* header,
           std::shared_ptr<const std::vector<uint8_t>> data) {
  // The map is written before TextureChanged drops the cached handle, so the next lookup that
  // misses the cache finds the new handle.
  Game().map[t] = handle;
  TextureChanged(t);
  KeepSource(t, header, std::move(data));
  ++State().counters.textures;
}

// Writes level 0 as "<folder>/texture_<address>.ppm" (QR_GFX_DUMP_DIR, else the working folder);
// a file that cannot be opened is skipped.
void DumpTexture(uint32_t t, const DecodedTexture& d) {
  // An unset variable and an empty one both end up as the folder ".".
  const std::string folder = orvo::env::Text("QR_GFX_DUMP_DIR").value_or("");
  // The longest name is 8 + 8 + 4 characters and the terminator, 21 bytes, so 32 are enough:
  // address 0x1a2b30 gives "texture_001a2b30.ppm".
  char name[32];
  std::snprintf(name, sizeof name, "texture_%08x.ppm", t);
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fprintf(f, "P6\n%d %d\n255\n", d.width, d.height);
  std::vector<uint8_t> rgb(d.texels.size() * 3);
  // PPM has no alpha, so the top byte is dropped: texel 0x80112233 is written as 0x33, 0x22, 0x11,
  // red first.
  for (size_t i = 0; i < d.texels.size(); ++i) {
    rgb[3 * i] = uint8_t(d.texels[i]);
    rgb[3 * i + 1] = uint8_t(d.texels[i] >> 8);
    rgb[3 * i + 2] = uint8_t(d.texels[i] >> 16);
  }
  std::fwrite(rgb.data(), 1, rgb.size(), f);
  std::fclose(f);
}

// Destroys the texture of `handle` on the render thread: with eager textures the job is posted
// and first drops the handle's pending decode; else it is waited for.
void DestroyHandle(orve_draw* device, uint32_t handle, bool eager) {
  if (eager) {
    // The job runs after this function has returned, so everything is captured by value; the
    // shared pointer `e` keeps the eager state alive until then.
    PostRender([device, handle, e = Eager()] {
      // Dropped before the destroy, so no pending record still names a handle that is gone.
      DropPending(*e, handle);
      orve_draw_texture_destroy(device, handle);
    });
  } else {
    load::Timed timed(load::Work::TextureRelease, 1);
    OnRender([device, handle] { orve_draw_texture_destroy(device, handle); });
  }
}

// Forgets the old texture of `t` before a reload.
void DestroyOld(orve_draw* device, uint32_t t, bool eager) {
  GameTextures& g = Game();
  const auto it = g.map.find(t);
  // A first load has nothing to forget, and the epoch stays as it is.
  if (it == g.map.end()) return;
  DestroyHandle(device, it->second, eager);
  g.map.erase(it);
  TextureChanged(t);
}

// Returns a handle before anything is decoded, so a nonzero result does not say that the data is
// good. A bad texture shows up later in SweepTextureFailures, which takes the mapping back.
uint32_t LoadAhead(orve_draw* device, uint32_t t, const uint8_t* header, const uint8_t* data,
                   int32_t n, const TextureHeader& h) {
  static const uint16_t section =
      prof::Register("texture: id reserved, decode queued (ahead of its use)");
  prof::SectionScope mark(section);
  load::Timed timed(load::Work::TextureMake, 0);
  // Failures of earlier loads are settled first, so they are counted and reported before this load
  // changes the map.
  SweepTextureFailures();
  DestroyOld(device, t, true);
  const uint32_t handle = orve_draw_texture_reserve(device);
  if (handle == 0) return 0;
  auto pending = std::make_shared<PendingTexture>();
  pending->handle = handle;
  pending->address = t;
  pending->device = device;
  std::memcpy(pending->header.data(), header, kTextureHeaderBytes);
  // Guest memory may change once the load returns, while the decode runs later, so it works on
  // this copy. The pending record and the kept source share the one copy.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + n);
  pending->data = bytes;
  // The floating-point environment (rounding mode, exception flags) belongs to a thread, so the
  // game thread's is recorded here for a decode that may run on another one.
  std::fegetenv(&pending->env);
  pending->load_ns = load::NowNs();
  // The kept source holds its own reference: once queued, a decode thread may drop the pending
  // record's at any moment (a source without its bytes cannot be saved in a state).
  Enter(t, handle, header, bytes);
  // Queued last: every field must be filled in before another thread can see the record, and the
  // pointer is moved away, so `pending` must not be used below.
  QueuePending(Eager(), std::move(pending));
  if (LogEnabled()) {
    orvo::notice::Printf(
        "[qr.gfx] texture %#x: %ux%u psm %u (upload %u) levels %u -> handle %u (decoded ahead)\n",
        t, h.Width(), h.Height(), unsigned(h.psm), unsigned(h.upload_psm), unsigned(h.levels),
        handle);
  }
  return handle;
}

// Makes a decoded texture on the render thread and waits for it: its handle, 0 when refused.
uint32_t MakeNow(orve_draw* device, const DecodedTexture& d) {
  static const uint16_t section = prof::Register("texture: made on the drawing thread (the wait)");
  prof::SectionScope mark(section);
  load::Timed timed(load::Work::TextureMake, 1);
  uint32_t handle = 0;
  // Capturing by reference works because OnRender waits: `handle` and `d` outlive the job, and
  // `handle` is set when it returns.
  OnRender([&] {
    const int64_t start = load::NowNs();
    handle = orve_draw_texture_create_gpu_alpha(device, d.width, d.height, d.texels.data());
    SetLevels(device, handle, d);
    const int64_t ns = load::NowNs() - start;
    // Whole microseconds: 1,999 ns adds 1 and 999 ns adds 0. The test keeps a negative difference
    // from wrapping to a huge unsigned value.
    Eager()->make_us += ns > 0 ? uint64_t(ns / 1000) : 0;
  });
  return handle;
}

// Decodes straight from guest memory, which works without a copy because the game thread stays
// here until the decode ends; the bytes are copied for the source once the texture exists.
uint32_t LoadNow(orve_draw* device, uint32_t t, const uint8_t* header, const uint8_t* data,
                 int32_t n, const TextureHeader& h) {
  DecodedTexture d;
  std::string error;
  bool ok;
  {
    static const uint16_t section = prof::Register("texture: decode (the GS memory -> RGBA)");
    prof::SectionScope mark(section);
    load::Timed timed(load::Work::TextureDecode, 1);
    ok = DecodeTextureResource(h, data, size_t(n), &d, &error);
  }
  if (!ok) {
    // Counted and printed on the spot, since this path puts nothing on the failure list that the
    // sweep reads.
    ++State().counters.textures_failed;
    PrintDecodeFailure(t, h, error);
    return 0;
  }
  // The old texture goes only after the new data has decoded, so a reload with bad data leaves the
  // old mapping and source in place.
  DestroyOld(device, t, false);
  if (orvo::env::IsSet("QR_GFX_DUMP_TEXTURES")) DumpTexture(t, d);
  const uint32_t handle = MakeNow(device, d);
  if (handle == 0) return 0;
  Enter(t, handle, header, std::make_shared<const std::vector<uint8_t>>(data, data + n));
  if (LogEnabled()) {
    orvo::notice::Printf(
        "[qr.gfx] texture %#x: %ux%u psm %u (upload %u) levels %u -> handle %u (%u transfers, %u "
        "bytes)\n",
        t, h.Width(), h.Height(), unsigned(h.psm), unsigned(h.upload_psm), unsigned(h.levels),
        handle, d.transfers, d.bytes);
  }
  return handle;
}

}  // namespace

const TextureMap& TextureHandles() { return Game().map; }
const std::map<uint32_t, TextureSource>& TextureSources() { return Game().sources; }

Materials* FrontMaterials() {
  GameTextures& g = Game();
  const MainMemory* memory = Env().main;
  if (memory == nullptr) return nullptr;
  // Compared by address: binding another memory object replaces the materials and, with them, the
  // handle cache.
  if (g.materials == nullptr || g.memory != memory) {
    g.materials = std::make_unique<Materials>(*memory, g.map);
    g.memory = memory;
  }
  return g.materials.get();
}

// The epoch rises even when no guest memory is bound and there is no handle cache to clear, so
// other caches still revalidate.
void TextureChanged(uint32_t t) {
  if (Materials* m = FrontMaterials()) m->cache().Forget(t);
  ++g_texture_epoch;
}

uint32_t LoadTexture(uint32_t t, uint32_t header_address, uint32_t data_address, int32_t n) {
  // Zero and negative sizes must stop here: cast to uint64_t below, -1 would become 2^64 - 1.
  if (GuestMemory() == nullptr || n <= 0) return 0;
  const uint8_t* header = GuestRange(header_address, kTextureHeaderBytes);
  const uint8_t* data = GuestRange(data_address, uint64_t(n));
  if (header == nullptr || data == nullptr) return 0;
  if (!EnsureDevice()) return 0;
  orve_draw* device = State().device;
  const TextureHeader h = TextureHeader::Read(header);
  // A size power of 11 or more goes to LoadNow, where the decoder refuses it at once and the game
  // gets 0 instead of a reserved handle that fails later.
  if (EagerTexturesOn() && h.log2_width <= 10 && h.log2_height <= 10) {
    return LoadAhead(device, t, header, data, n, h);
  }
  return LoadNow(device, t, header, data, n, h);
}

// The source is erased first, even when `t` has no mapping or there is no device, so a later
// savestate does not carry a released texture.
void ReleaseTexture(uint32_t t) {
  GameTextures& g = Game();
  g.sources.erase(t);
  const auto it = g.map.find(t);
  orve_draw* device = State().device;
  if (it == g.map.end() || device == nullptr) return;
  DestroyHandle(device, it->second, EagerTexturesOn());
  g.map.erase(it);
  TextureChanged(t);
}

void ForgetAllTextures() {
  GameTextures& g = Game();
  if (orve_draw* device = State().device) {
    // The handles are copied out because the map belongs to the game thread; the job may use the
    // list by reference since OnRender waits for it.
    std::vector<uint32_t> handles;
    handles.reserve(g.map.size());
    for (const auto& [address, handle] : g.map) handles.push_back(handle);
    OnRender([device, &handles, eager = Eager()] {
      {
        // All three lists are emptied under one lock, so no old failure is left to be swept after
        // a restore. The lock is released before the textures are destroyed.
        std::lock_guard<std::mutex> lock(eager->mutex);
        eager->pending.clear();
        eager->ready.clear();
        eager->failures.clear();
      }
      for (uint32_t handle : handles) orve_draw_texture_destroy(device, handle);
    });
  }
  g.map.clear();
  if (Materials* m = FrontMaterials()) m->cache() = TextureHandleCache();
  g.sources.clear();
  // One raise covers every address, so TextureChanged is not called for each texture.
  ++g_texture_epoch;
}

// Does not destroy an older texture of `t` as the loads do, so the map must not hold one;
// ForgetAllTextures empties it beforehand. The decode is waited for whatever the eager setting.
bool RestoreTexture(uint32_t t, const uint8_t* header, std::shared_ptr<const std::vector<uint8_t>> data,
                    std::string* error) {
  orve_draw* device = State().device;
  if (device == nullptr || data == nullptr) return true;
  DecodedTexture d;
  bool ok;
  {
    load::Timed timed(load::Work::TextureDecode, 1);
    ok = DecodeTextureResource(TextureHeader::Read(header), data->data(), data->size(), &d, error);
  }
  if (!ok) return false;
  const uint32_t handle = MakeNow(device, d);
  // When the device refuses a handle, nothing is mapped or kept and the result is still true;
  // false is kept for data that does not decode.
  if (handle != 0) Enter(t, handle, header, std::move(data));
  return true;
}

void SweepTextureFailures() {
  const std::shared_ptr<EagerTextures> eager = Eager();
  std::vector<PendingPtr> failures;
  {
    std::lock_guard<std::mutex> lock(eager->mutex);
    // The swap takes the whole list in one short lock, so printing and map changes run without
    // holding up the decode threads.
    failures.swap(eager->failures);
  }
  GameTextures& g = Game();
  SummaryCounters& counters = State().counters;
  for (const PendingPtr& p : failures) {
    ++counters.textures_failed;
    ++eager->failures_swept;
    PrintDecodeFailure(p->address, TextureHeader::Read(p->header.data()), p->error);
    const auto it = g.map.find(p->address);
    // The failure may belong to a load that was since replaced or released. If `t` was loaded as
    // handle 5 and again as 6, a failure of 5 is counted and printed, but the mapping to 6 stays.
    if (it == g.map.end() || it->second != p->handle) continue;
    g.map.erase(it);
    TextureChanged(p->address);
    g.sources.erase(p->address);
    // Takes back the count Enter added; the test keeps the counter from wrapping below zero.
    if (counters.textures > 0) --counters.textures;
  }
}

namespace testing {
void ResetTextures() {
  GameTextures& g = Game();
  g.map.clear();
  g.sources.clear();
  g.materials.reset();
  g.memory = nullptr;
  ForgetEagerTextures();
}
}  // namespace testing

}  // namespace qr::gfx

namespace qr {

// A length of 0x80000000 or more turns negative in the cast and is refused by LoadTexture's size
// check.
u32 orve_gfx2_texture_loaded(u32 texture, u32 header, u32 data, u32 length) {
  return gfx::LoadTexture(texture, header, data, int32_t(length));
}

void orve_gfx2_texture_released(u32 texture) { gfx::ReleaseTexture(texture); }

}  // namespace qr
