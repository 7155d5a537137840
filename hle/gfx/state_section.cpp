/*
 * Turns the renderer front's state into one flat byte payload and back. Saving appends the live
 * fields in a fixed order; reading takes them in the same order into a StatePayload whose ranges
 * point into the caller's bytes, so those bytes must stay in place until Apply has returned. Apply
 * reports no failure, so whatever can refuse a payload belongs in the reading step. Writer and
 * reader must change together, with a higher version and a version test for each added field. The
 * registration at the end hands the same functions to the savestate service as its save, restore
 * and validate steps.
 */
#include "hle/gfx/state_section.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/base/failure.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/frame_slots.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/screen_models.h"
#include "hle/gfx/skins.h"
#include "hle/gfx/textures.h"
#include "hle/savestate/savestate.h"

namespace qr::gfx {
namespace {

using orvo::savestate::PayloadReader;
using orvo::savestate::PutBytes;
using orvo::savestate::PutU32;
using orvo::savestate::PutU64;

void PutU8(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }

// The count is written for an empty list too, since the reader expects one; the size test keeps an
// empty vector's data pointer, which may be null, out of PutBytes.
void PutList(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
  PutU32(out, uint32_t(size));
  if (size > 0) PutBytes(out, data, size);
}

bool GetU8(PayloadReader& r, uint8_t& out) { return r.GetBytes(&out, 1); }

// A byte list as a view into the payload: false when its count is above the limit or the bytes
// left.
bool GetList(PayloadReader& r, StatePayload::Range& out) {
  // The count is held against the bytes left before the range is formed: with 10 bytes left, a
  // count of 11 is refused. The range borrows the payload's bytes and copies nothing.
  uint32_t n = 0;
  if (!r.GetU32(n) || n > kStateByteListMax || n > r.Remaining()) return false;
  out.data = r.data + r.pos;
  out.size = n;
  return r.Skip(n);
}

// A count of entries of at least `least` bytes each: false above `limit`. The list is reserved
// for no more entries than the bytes left can hold.
template <typename T>
bool GetCount(PayloadReader& r, uint32_t limit, size_t least, std::vector<T>& list,
              uint32_t* count) {
  if (!r.GetU32(*count) || *count > limit) return false;
  list.reserve(std::min<size_t>(*count, r.Remaining() / least));
  return true;
}

bool GetSources(PayloadReader& r, std::vector<StatePayload::Source>& out) {
  uint32_t n = 0;
  // 20 is the smallest source: four u32 words and the u32 count of an empty packet.
  if (!GetCount(r, kStateSourcesMax, 20, out, &n)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    StatePayload::Source s;
    for (uint32_t& w : s.words) {
      if (!r.GetU32(w)) return false;
    }
    if (!GetList(r, s.bytes)) return false;
    out.push_back(s);
  }
  return true;
}

void PutSources(std::vector<uint8_t>& out, const std::vector<ModelSource>& sources) {
  PutU32(out, uint32_t(sources.size()));
  for (const ModelSource& s : sources) {
    // Sources() and the reader rely on this order of the four words.
    for (uint32_t w : {s.model, s.part, s.count, s.declared}) PutU32(out, w);
    PutList(out, s.bytes.data(), s.bytes.size());
  }
}

// Copies each packet out of the payload, so the replayed sources own their bytes and do not depend
// on the payload afterwards.
std::vector<ModelSource> Sources(const std::vector<StatePayload::Source>& saved) {
  std::vector<ModelSource> out;
  out.reserve(saved.size());
  for (const StatePayload::Source& s : saved) {
    out.push_back({s.words[0], s.words[1], s.words[2], s.words[3],
                   std::vector<uint8_t>(s.bytes.data, s.bytes.data + s.bytes.size)});
  }
  return out;
}

using orvo::Fail;

// Items 1..10.
bool ReadHead(PayloadReader& r, StatePayload& p) {
  uint8_t pal = 0, latched = 0;
  uint32_t width = 0, height = 0;
  uint8_t start[kFrameStartBytes];
  if (!r.GetU32(p.version) || !GetU8(r, pal) || !r.GetU32(width) || !r.GetU32(height) ||
      !GetU8(r, latched) || !r.GetBytes(start, sizeof start) || !r.GetU64(p.presented) ||
      !r.GetU64(p.vblanks) || !r.GetU64(p.draws)) {
    return false;
  }
  // Tested after the whole head is read, which works because versions 2 to 5 share the head's
  // layout; they differ in what follows the model sources.
  if (p.version < 2 || p.version > kStateVersion) return false;
  // The window and the frame target are sized from these: a size no renderer start gives is
  // refused.
  if (width < 1 || width > uint32_t(kStateFrameSizeMax) || height < 1 ||
      height > uint32_t(kStateFrameSizeMax)) {
    return false;
  }
  p.pal = pal != 0;
  // Both values are in 1..4096 here, so the casts keep them. A negative size saved through
  // uint32_t reads back far above 4096 and was refused.
  p.width = int32_t(width);
  p.height = int32_t(height);
  p.has_latched = latched != 0;
  // A latched start is drawn from: one out of range refuses the payload; an unlatched one is
  // never read.
  return ReadFrameStart(start, &p.latched) || !p.has_latched;
}

// Makes sure of the device and gives its frame the size of the frame geometry.
void ResizeToFrame() {
  // The size comes from Front() before the work goes to the render thread, so Apply stores the
  // restored start and renderer size before it calls this.
  if (!EnsureDevice()) return;
  orve_draw* device = State().device;
  const int32_t w = FrameWidth(Front()), h = FrameHeight(Front());
  OnRender([device, w, h] {
    int32_t dw = 0, dh = 0;
    orve_draw_frame_size(device, &dw, &dh);
    if (dw != w || dh != h) orve_draw_resize_frame(device, w, h);
  });
}

void RestoreTextures(const std::vector<StatePayload::Texture>& textures) {
  for (const StatePayload::Texture& t : textures) {
    // The payload's bytes are borrowed, so the texture gets a shared copy of its own. A failed
    // decode costs that one texture; the loop goes on with the next.
    auto data = std::make_shared<const std::vector<uint8_t>>(t.data.data, t.data.data + t.data.size);
    std::string error;
    if (!RestoreTexture(t.address, t.header, std::move(data), &error)) {
      orvo::notice::Printf("[qr.gfx] savestate: texture %#x: decode failed: %s\n", t.address,
                           error.c_str());
    }
  }
}

void Apply(const StatePayload& p) {
  FrameFront& front = Front();
  Gfx& gfx = State();
  front.latched = p.latched;
  front.has_latched = p.has_latched;
  // Stored with release after the start itself, so a thread that loads true with acquire, as
  // SubmitBuckets does, also sees the start written above.
  gfx.frame_latched.store(p.has_latched, std::memory_order_release);
  front.pal = p.pal;
  front.renderer_width = p.width;
  front.renderer_height = p.height;
  front.presents.store(p.presented, std::memory_order_release);
  gfx.counters.presents = p.presented;
  // The scene's counter and the picture number first take the presented count, which is all that
  // versions 2 to 4 carry; version 5 replaces both at the end.
  TheScene().presents = p.presented;
  SetPictureNumber(p.presented);
  gfx.counters.vblanks = p.vblanks;
  gfx.rows.SetRecorded(p.draws);

  // The old textures go first, so an address missing from the payload does not keep its earlier
  // texture.
  ForgetAllTextures();
  if (p.has_latched) ResizeToFrame();
  RestoreTextures(p.textures);
  ReplayModelSources(Sources(p.models));
  ReplaySkinSources(Sources(p.skins));  // version 2 has none: the skins are emptied
  // Versions 2 and 3 carry no screen models, so they pass an empty state instead.
  if (p.version >= 4) {
    // Checked when the payload was read.
    (void)RestoreScreenModelState(p.screen_models.data, p.screen_models.size);
  } else {
    (void)RestoreScreenModelState(nullptr, 0);
  }
  if (p.version >= 5) {
    TheScene().presents = p.pictures;
    SetPictureNumber(p.pictures);
  }
}

}  // namespace

bool ReadStatePayload(const uint8_t* bytes, size_t size, StatePayload* out, std::string* reason) {
  // A null pointer is read as an empty payload whatever the size says, so the first read fails
  // with "payload".
  PayloadReader r(bytes, bytes != nullptr ? size : 0);
  StatePayload p;
  if (!ReadHead(r, p)) return Fail(reason, "payload");
  uint32_t n = 0;
  // A texture takes at least 4 + 96 + 4 = 104 bytes (address, header, list count). A count of
  // 65536 with 1040 bytes left thus reserves 10 entries, and the loop fails when the bytes run
  // out.
  if (!GetCount(r, kStateTexturesMax, 4 + kTextureHeaderBytes + 4, p.textures, &n)) {
    return Fail(reason, "payload");
  }
  for (uint32_t i = 0; i < n; ++i) {
    StatePayload::Texture t;
    // The header is kept as a pointer, not read through GetBytes, so its length is tested here,
    // before the pointer is taken and the skip is made.
    if (!r.GetU32(t.address) || r.Remaining() < kTextureHeaderBytes) {
      return Fail(reason, "payload truncated (textures)");
    }
    t.header = r.data + r.pos;
    r.Skip(kTextureHeaderBytes);
    if (!GetList(r, t.data)) return Fail(reason, "payload truncated (textures)");
    p.textures.push_back(t);
  }
  if (!GetSources(r, p.models)) return Fail(reason, "payload truncated (models)");
  // The version test comes first: a version 2 payload reads nothing here and leaves the skins
  // empty.
  if (p.version >= 3 && !GetSources(r, p.skins)) return Fail(reason, "payload truncated (skins)");
  if (p.version >= 4 && (!GetList(r, p.screen_models) ||
                         !CheckScreenModelState(p.screen_models.data, p.screen_models.size))) {
    return Fail(reason, "payload truncated (screen models)");
  }
  if (p.version >= 5 && !r.GetU64(p.pictures)) return Fail(reason, "payload truncated (pictures)");
  // Written on success alone, so a refused payload leaves the caller's object as it was. The
  // validate step passes null, wanting just the verdict.
  if (out != nullptr) *out = std::move(p);
  return true;
}

std::vector<uint8_t> SaveState() {
  const FrameFront& front = Front();
  const Gfx& gfx = State();
  std::vector<uint8_t> out;
  PutU32(out, kStateVersion);
  PutU8(out, front.pal ? 1 : 0);
  PutU32(out, uint32_t(front.renderer_width));
  PutU32(out, uint32_t(front.renderer_height));
  PutU8(out, front.has_latched ? 1 : 0);
  uint8_t start[kFrameStartBytes];
  // Written even when no start is latched, so the fields after it keep their offsets; the reader
  // takes these bytes in either case.
  WriteFrameStart(front.latched, start);
  PutBytes(out, start, sizeof start);
  PutU64(out, front.presents.load(std::memory_order_acquire));
  PutU64(out, gfx.counters.vblanks);
  PutU64(out, gfx.rows.recorded());
  const auto& textures = TextureSources();
  PutU32(out, uint32_t(textures.size()));
  for (const auto& [address, source] : textures) {
    PutU32(out, address);
    PutBytes(out, source.header.data(), source.header.size());
    PutList(out, source.data->data(), source.data->size());
  }
  PutSources(out, ModelSources());
  PutSources(out, SkinSources());
  const std::vector<uint8_t> screen = ScreenModelState();
  PutList(out, screen.data(), screen.size());
  // Kept apart from the presented count in the head, as the two counters can differ.
  PutU64(out, TheScene().presents);
  return out;
}

bool RestoreState(const uint8_t* bytes, size_t size, std::string* error) {
  StatePayload p;
  std::string reason;
  if (!ReadStatePayload(bytes, size, &p, &reason)) {
    if (error != nullptr) *error = "graphics: " + reason;
    return false;
  }
  Apply(p);
  return true;
}

void RegisterStateSection() {
  // The service keeps a tag's first owner, so a second registration is a no-op; calling it again
  // after the registry was emptied registers the section again.
  savestate::Register(
      savestate::MakeTag("QRGX"), "graphics host", false,
      [](std::vector<uint8_t>& payload) {
        // Appended at the end, so bytes already in the service's vector stay.
        const std::vector<uint8_t> state = SaveState();
        payload.insert(payload.end(), state.begin(), state.end());
      },
      [](const savestate::Blob& blob, std::string& error) {
        return RestoreState(blob.payload.data(), blob.payload.size(), &error);
      },
      [](const savestate::Blob& blob, std::string& error) {
        std::string reason;
        if (ReadStatePayload(blob.payload.data(), blob.payload.size(), nullptr, &reason)) {
          return true;
        }
        error = "graphics: " + reason;
        return false;
      });
}

namespace {
// The section exists before any state is loaded, even when nothing read the switches yet.
const bool g_preparer = [] {
  savestate::AddOwnerPreparer([] { RegisterStateSection(); });
  return true;
}();
}  // namespace

}  // namespace qr::gfx
