#pragma once
// Skinned-model geometry in the console's vector-unit form.
//
// - `Decode` and `DecodePart` read one skin packet (the DMA/VIF packet the game hands over per skin
//   submodel, or a blend part's packet read from guest memory) strictly into batches of packed
//   vertices. The packet comes from disc, mods or savestates: every code, size and address is
//   checked, nothing outside `len` is read, and the packet is refused as a whole.
// - `Build` and `BuildBlend` lay out a 16 KiB image of VU1 data memory as the skinning program
//   expects it, run the program's phases (SkinnedLitStrip) on it under VuChopRoundGuard and turn
//   the GIF strips it writes into triangle lists (DrawIr records).
//
// Threads: Build and BuildBlend run on the game thread and the build workers at once; each thread
// has its own image, the Part and the inputs are only read. Decoding runs on the game thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gs/draw_ir.h"

namespace title::SkinGeometry {

enum class Result : int32_t {
  Ok = 0,
  Malformed = 1,    // decode: any structural fault
  Invalid = 2,      // build: bad inputs or a batch the program cannot run
  Unsupported = 3,  // build: the template is not the scene's build template
  TooLarge = 4,     // decode: declared count above 65,536; build: over 0x180000 vertex records
};

inline constexpr size_t kMinPacketBytes = 32, kMaxPacketBytes = 0x400000;
inline constexpr uint32_t kMaxDeclared = 65536;
inline constexpr uint32_t kMinBatchVertices = 3, kMaxBatchVertices = 64;
inline constexpr uint32_t kMaxBones = 100;
inline constexpr size_t kMaxVertexRecords = 0x180000;

using Quadword = std::array<uint32_t, 4>;

struct Batch {
  std::array<Quadword, 3> header;  // GIF tag template, the count quadword, the scale quadword
  std::vector<Quadword> vertices;  // four quadwords a vertex, signed integers as unpacked
};

struct Part {
  std::vector<Batch> batches;  // in packet order
  uint32_t vertex_count = 0;   // over all batches
};

// One draw's inputs (made from guest memory by the skin draws).
struct Inputs {
  std::vector<Quadword> bones;      // four rows a bone, copied bit for bit
  float screen[4][4] = {};          // model to screen, rows; row 3 the translation
  float light_directions[3][4] = {};  // model space (x, y, z, 0)
  float light_colours[3][4] = {};
  float ambient[4] = {};
  bool clipped = false;
  float clip[4][4] = {};            // model to clip space (zero when not clipped)
  float clip_scale[4] = {};         // the guard-band scale (zero when not clipped)
  float texture_offset[2] = {};     // u, v
};

// One weighted blend shape: a signed 8-bit delta for x, y, z in bytes 0..2 of each word.
struct Shape {
  float weight = 0;
  const uint8_t* data = nullptr;  // little-endian words
  uint32_t words = 0;
};

struct BlendInputs {
  float scale[3] = {};         // per-axis delta scales
  std::vector<Shape> shapes;   // applied in order
};

// Stream mode: every batch closed by an MSCAL, at least three vertices declared, the total equal
// to the declared count. On Ok the decoded Part replaces `part`; otherwise it is untouched.
[[nodiscard]] Result Decode(const uint8_t* data, size_t len, uint32_t declared, Part& part);
// Single-batch mode (blend parts): no MSCAL, the unpacks make one batch; declared 0 accepts any
// total.
[[nodiscard]] Result DecodePart(const uint8_t* data, size_t len, uint32_t declared, Part& part);

// Skins, (clips,) lights and emits every batch; on Ok one DrawIr per batch that yields a
// triangle is appended to `out` (copies of the template carrying triangle lists); on any other
// result nothing is appended.
[[nodiscard]] Result Build(const Part& part, const Inputs& inputs,
                           const orvo::gs::DrawIr& draw_template, std::vector<orvo::gs::DrawIr>& out);
// The same through the blend-skin path: the vertices are scaled and moved by the weighted shapes
// (or only scaled without shapes), then skinned with clamped bones.
[[nodiscard]] Result BuildBlend(const Part& part, const Inputs& inputs, const BlendInputs& blend,
                                const orvo::gs::DrawIr& draw_template,
                                std::vector<orvo::gs::DrawIr>& out);

// The run-list forms always decline (Unsupported): callers use Build and BuildBlend.
[[nodiscard]] Result BuildRuns(const Part& part, const Inputs& inputs,
                               const orvo::gs::DrawIr& draw_template,
                               std::vector<orvo::gs::VertexRec>& vertices,
                               std::vector<uint32_t>& run_ends);
[[nodiscard]] Result BuildBlendRuns(const Part& part, const Inputs& inputs,
                                    const BlendInputs& blend, const orvo::gs::DrawIr& draw_template,
                                    std::vector<orvo::gs::VertexRec>& vertices,
                                    std::vector<uint32_t>& run_ends);
// Kept for QR_GFX_SKIN_FAST; changes nothing.
void SetFastPaths(bool on);

}  // namespace title::SkinGeometry
