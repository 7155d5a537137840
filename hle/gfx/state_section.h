// The graphics host's savestate section "QRGX": what the renderer front built from guest memory
// and cannot rebuild from it alone (the decoded textures, the model and skin geometry, the screen
// models) and the frame state and counters.
//
// Payload (little-endian; a byte list is a u32 count and that many bytes), version 5:
//   u32 version; u8 PAL; u32 renderer width, height; u8 frame start latched; the 32-byte frame
//   start; u64 pictures presented, vertical blanks, draws recorded;
//   u32 T, then T textures: u32 address, the 96-byte header, the transfer data as a byte list;
//   u32 M, then M model sources: u32 model, part, count, declared, the packet as a byte list;
//   u32 K, then K skin sources as the model sources;
//   the screen-model state as a byte list; u64 picture counter.
// Versions 2 (up to the model sources), 3 (up to the skin sources) and 4 (up to the screen
// models) restore too.
//
// A payload is outside input: it is read whole and checked (version, counts, limits, every list's
// length, the screen-model bytes) before anything is applied, both in the savestate service's
// validate step and again by the restore itself, so a refused payload changes nothing. A texture
// that no longer decodes is reported and skipped, not refused. Game thread; the GPU work is done
// on the render thread and waited for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hle/gfx/frame_front.h"
#include "hle/gfx/texture_decode.h"

namespace qr::gfx {

inline constexpr uint32_t kStateVersion = 5;
inline constexpr uint32_t kStateTexturesMax = 65536;
inline constexpr uint32_t kStateSourcesMax = 1048576;      // model sources, and skin sources
inline constexpr uint32_t kStateByteListMax = 67108864;    // 64 MiB
inline constexpr int32_t kStateFrameSizeMax = 4096;        // renderer width and height

// A payload read and checked; the byte ranges point into the payload it was read from.
struct StatePayload {
  struct Range {
    const uint8_t* data = nullptr;
    size_t size = 0;
  };
  struct Texture {
    uint32_t address = 0;
    const uint8_t* header = nullptr;  // kTextureHeaderBytes
    Range data;
  };
  struct Source {
    uint32_t words[4] = {};  // model (or skin) id, part, part count, declared vertices
    Range bytes;
  };
  uint32_t version = 0;
  bool pal = false;
  int32_t width = 0, height = 0;
  bool has_latched = false;
  FrameStart latched;
  uint64_t presented = 0, vblanks = 0, draws = 0;
  std::vector<Texture> textures;
  std::vector<Source> models, skins;
  Range screen_models;            // version 4 on
  uint64_t pictures = 0;          // version 5 on
};

// Reads and checks a whole payload. False with the reason ("payload", "payload truncated
// (textures)", "(models)", "(skins)", "(screen models)", "(pictures)") in `reason` (may be null).
bool ReadStatePayload(const uint8_t* bytes, size_t size, StatePayload* out, std::string* reason);

// The section's payload of the current state.
std::vector<uint8_t> SaveState();
// Applies a payload: true on success, else false with "graphics: <reason>" in `error` and nothing
// changed.
bool RestoreState(const uint8_t* bytes, size_t size, std::string* error);

// Registers "QRGX" ("graphics host") with the savestate service; the first call only. Reading the
// graphics switches calls it, and the savestate service's owner preparation.
void RegisterStateSection();

}  // namespace qr::gfx
