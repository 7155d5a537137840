#pragma once
// Rigid-model geometry in the console's vector-unit form.
//
// - `Decode` reads one mesh packet (the DMA/VIF chain the game keeps per model part) strictly: every
//   word is checked, the packet is refused as a whole, nothing past `len` or the declared size is
//   read. The packet comes from disc, mods or savestates.
// - `Prepare` validates a `Mesh` once per part and flattens it into clamped arrays (`Prepared`).
// - `BuildPrepared` turns a `Prepared` into GS triangles for one view each frame, as the console's
//   vertex program would: transform, cull, clip (Sutherland-Hodgman fans), project through the
//   GS's 16-bit 12.4 fixed point. Every operand and intermediate value is clamped by the console
//   float rule (`VuNormalize`), every multiply-add is fused, and the whole build runs under a
//   `RoundingGuard` (round toward zero).
//
// Threads: no state is shared between calls; builds run concurrently on the build workers and the
// game thread. Each build sets and restores the calling thread's rounding mode itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gs/draw_ir.h"

namespace title::MeshGeometry {

enum class Result : int32_t { Ok = 0, Malformed = 1, Invalid = 2, Unsupported = 3, TooLarge = 4 };

// `Extended` packets may carry a normals unpack and a colours unpack after the attribute vectors;
// any value other than 1 reads as `Plain`.
enum class Layout : int32_t { Plain = 0, Extended = 1 };

inline constexpr uint32_t kMinStrip = 3, kMaxStrip = 38;
inline constexpr uint32_t kMaxVertices = 65536;       // per packet / per Prepared
inline constexpr size_t kMaxPacketBytes = 0x400000;  // 4 MiB
inline constexpr size_t kMaxTrailingBytes = 36;      // zero bytes allowed past the declared size

struct Vertex {
  float position[3];
  float texture[3];      // s, t, q
  uint8_t colour[4];     // R, G, B, A
  uint8_t adc = 0;       // 1: the GS draws no triangle closing at this vertex
};

using Strip = std::vector<Vertex>;  // one strip's vertices, in packet order
using Mesh = std::vector<Strip>;    // one packet's strips, in packet order

struct StripSpan {
  uint32_t first = 0;  // index of the strip's first vertex in the flat arrays
  uint32_t count = 0;  // its vertex count (3..38)
};

// The flat, clamped form the builders walk. Spans are contiguous and in order; the four per-vertex
// arrays all hold `vertex_count` entries (at most 65,536).
struct Prepared {
  std::vector<StripSpan> spans;
  std::vector<std::array<float, 4>> positions;   // clamp(x), clamp(y), clamp(z), 1
  std::vector<std::array<float, 4>> texcoords;   // clamp(s), clamp(t), clamp(q), 0
  std::vector<std::array<uint8_t, 4>> colours;   // unchanged
  std::vector<uint8_t> adc;                      // unchanged
  uint64_t vertex_count = 0;
};

// Reads one packet of `len` bytes whose strips must total exactly `vertices`. On Ok the decoded
// Mesh replaces `mesh`; on any other result `mesh` is untouched.
[[nodiscard]] Result Decode(const uint8_t* data, size_t len, uint32_t vertices, Mesh& mesh,
                            Layout layout);

// Validates (3..38 vertices a strip, at most 65,536 in all, finite x, y, z, s, t, q) and flattens.
// On Ok the new Prepared replaces `prepared`; otherwise it is untouched.
[[nodiscard]] Result Prepare(const Mesh& mesh, Prepared& prepared);

// Receives whole triangles (count a multiple of 3). `clipped` is true for the fan of one clipped
// triangle, false for a strip's unclipped triangles.
using Sink = void (*)(void* context, const orvo::gs::VertexRec* vertices, uint32_t count,
                      bool clipped);
// Called with the sink context and a class byte before output of a new class.
using Classed = void (*)(void* context, uint8_t vertex_class);

// One draw's view of a Prepared.
struct View {
  float screen[4][4] = {};      // rows; row 3 the translation; to GS 12.4 x, y, depth z, w
  float clip[4][4] = {};        // rows; to clip space (x, y, z against w)
  float clip_scale[4] = {};     // multiplied into clip coordinates for the clipping test
  float texture_offset[2] = {}; // added to s and t before the perspective multiply
  uint8_t clipped = 0;          // non-zero: cull and clip
  const uint8_t* classes = nullptr;  // optional, one class byte per flat vertex
  Classed classed = nullptr;         // optional
};

// Streams the triangles of `prepared` under `view` to `sink`: for each strip first its clipped
// fans in vertex order, then its unclipped triangles (one call, or one per class group). `colours`,
// when given, replaces the Prepared's colours (one RGBA entry per flat vertex). Refusals come
// before any output: a template other than the scene's build template (or a non-finite origin)
// is Unsupported; a non-finite view float or a null sink is Invalid. `prepared` must come from
// Prepare (its limits are not tested again).
[[nodiscard]] Result BuildPrepared(const Prepared& prepared, const View& view,
                                   const orvo::gs::DrawIr& draw_template, const uint8_t* colours,
                                   Sink sink, void* context);

// How a build walks its strips: `Best` eight vertices a step on x86-64 processors with AVX2 and
// FMA (VectorWalkAvailable; not while a test asks for the baseline forms, orvo::forms), otherwise
// one at a time as `Scalar` always does. Both give the same bits; BuildPrepared and Build use
// `Best`.
enum class Walk : int32_t { Best = 0, Scalar = 1 };
[[nodiscard]] bool VectorWalkAvailable();
[[nodiscard]] Result BuildPreparedWith(Walk walk, const Prepared& prepared, const View& view,
                                       const orvo::gs::DrawIr& draw_template,
                                       const uint8_t* colours, Sink sink, void* context);

// The multi-view builder: walks every strip of `mesh` (checked as Prepare checks it) for each of
// 1..20 views and returns draws instead of streaming. Each clipped fan becomes its own copy of the
// template drawn as a triangle fan (prim 5); each strip's unclipped triangles become one copy of
// the template; every draw carries its vertex count, hash and bounds (snapshot fields set). More
// than 0x180000 vertices placed is TooLarge. On Ok the new list replaces `out`, otherwise `out`
// is untouched. Views' classes are not used (they only group a sink's calls).
[[nodiscard]] Result Build(const Mesh& mesh, const std::vector<View>& views,
                           const orvo::gs::DrawIr& draw_template,
                           std::vector<orvo::gs::DrawIr>& out);

// Switches kept for the graphics options and the A/B alternation; neither changes any build.
// `CertifiedCensus` stores five counters and clears them; nothing counts into them.
void SetCertified(int mode);
void CertifiedCensus(uint64_t* out);
void SetVectorTransform(bool on);
[[nodiscard]] bool VectorTransform();

}  // namespace title::MeshGeometry
