#pragma once
// Stencil-shadow geometry in the console's vector-unit form.
//
// - `Decode` reads one shadow packet (the second DMA/VIF chain the game keeps per shadow-casting
//   model part) strictly, as the mesh reader does: every word is checked, the packet is refused as
//   a whole, nothing past `len` or the declared size is read. Packets come from disc and mods.
// - `Build` and `BuildRuns` turn a Mesh into the volume's GS triangles for one or more views each
//   frame, as the console's shadow program does: transform, cull, clip, project through the GS's
//   12.4 fixed point, and sort every triangle by its screen facing into pass 1 (colour 8) or
//   pass 2 (colour 248, minus 8 in 8-bit wrap-around); the stencil counts the two passes. The
//   console float rules apply to every operand and result, multiply-adds are fused, and each call
//   runs under a `RoundingGuard` (round toward zero).
// - `Share` and `BuildRunsShared` are the position-sharing form of BuildRuns (same output).
//
// Threads: builds keep their working buffers per thread and set the rounding mode per call, so
// they run concurrently on the build workers and the game thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gs/draw_ir.h"

namespace title::ShadowGeometry {

// The shadow numbering has no template code: TooLarge is 3 here (4 in the mesh builders).
enum class Result : int32_t { Ok = 0, Malformed = 1, Invalid = 2, TooLarge = 3 };

inline constexpr uint32_t kMinStrip = 3, kMaxStrip = 38;
inline constexpr uint32_t kMaxVertices = 65536;    // per mesh
inline constexpr uint32_t kMaxViews = 20;
inline constexpr uint64_t kMaxOutput = 0x300000;   // vertices emitted by one build call

struct Vertex {
  float position[3] = {};
  uint8_t adc = 0;   // 1: the GS draws no triangle closing at this vertex
  uint8_t flip = 0;  // 1: a clipped triangle ending here has its facing test reversed
};

using Strip = std::vector<Vertex>;  // one strip's vertices, in packet order
using Mesh = std::vector<Strip>;    // one packet's strips, in packet order

// One view of a build.
struct View {
  float screen[4][4] = {};    // rows; model to GS 12.4 x, y, depth z, w
  float clip[4][4] = {};      // rows; model to clip space
  float clip_scale[4] = {};   // multiplied into clip coordinates for the clipping test
  float origin[2] = {};       // the GS origin x, y taken off screen coordinates
};

// The position-sharing index of one Mesh.
struct Shared {
  std::vector<float> positions;                  // x, y, z per distinct position
  std::vector<std::vector<uint16_t>> indices;    // per strip, one index per vertex
};

// What BuildRunsShared counts when asked (added to, never cleared).
struct SharedCensus {
  uint64_t builds = 0;      // calls that returned Ok
  uint64_t positions = 0;   // distinct positions transformed
  uint64_t vertices = 0;    // strip vertices walked
};

// Reads one packet of `len` bytes whose strips must total exactly `vertices` (at most 65,536,
// else TooLarge). On Ok the decoded Mesh replaces `mesh`; otherwise `mesh` is untouched.
[[nodiscard]] Result Decode(const uint8_t* data, size_t len, uint32_t vertices, Mesh& mesh);

// Indexes the distinct positions (equal when their three bit patterns are). More than 65,535
// distinct positions is TooLarge. On Ok the new index replaces `shared`; otherwise untouched.
[[nodiscard]] Result Share(const Mesh& mesh, Shared& shared);

// Builds the volume for 1..20 views: one strip after the other, with one view both passes of the
// strip, with several views pass 1 for every view and then pass 2 for every view. Each run of a
// strip's triangles is one DrawIr (prim 4), each clipped polygon's fan one DrawIr (prim 5), both
// from a default DrawIr. Refusals: a view count outside 1..20 or a non-finite view float, a strip
// outside 3..38 vertices or a non-finite position is Invalid; more than 65,536 vertices, or more
// than 3,145,728 vertices emitted, TooLarge. On Ok the draws replace `out`; otherwise `out` is
// untouched.
[[nodiscard]] Result Build(const Mesh& mesh, const std::vector<View>& views,
                           std::vector<orvo::gs::DrawIr>& out);

// Builds the volume for one view into one vertex list: `ends` receives the list's length after
// each run (pass-1 fans as they occur, the pass-1 triangles, the pass-2 fans, the pass-2
// triangles, strip by strip). Both lists are emptied first and are empty again on any failure.
[[nodiscard]] Result BuildRuns(const Mesh& mesh, const View& view,
                               std::vector<orvo::gs::VertexRec>& vertices,
                               std::vector<uint32_t>& ends);

// BuildRuns over a Share of the same mesh: every distinct position is transformed once. A Shared
// whose lists do not match the mesh's strips is Invalid. `census` may be null.
[[nodiscard]] Result BuildRunsShared(const Mesh& mesh, const Shared& shared, const View& view,
                                     std::vector<orvo::gs::VertexRec>& vertices,
                                     std::vector<uint32_t>& ends, SharedCensus* census);

// With snapshots on, Build's draws carry their vertex hash and bounds (off at start).
void SetSnapshots(bool on);
// A stored mode for the graphics options; it changes nothing in the builders.
void SetCertified(int mode);
[[nodiscard]] int Certified();

}  // namespace title::ShadowGeometry
