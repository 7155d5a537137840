// Records of the rendering back-end interface (backend.h): surface handles and descriptions,
// rectangles, stencil set-ups, presentation requests, native mesh and raw vertices.
// Plain value types with the field order and widths the draw interface and the devices share;
// no graphics API in here.
#pragma once

#include <cstdint>

namespace orvo::render {

// Handle of a device surface; 0 is no surface and what a failed create returns. Issued from 1 and
// never reused while the device lives.
using SurfaceId = uint32_t;

// Ticket of a pending readback; issued from 1, 0 is no readback.
using FenceId = uint64_t;

enum SurfaceFormat : uint8_t {
  kSurfaceRgba8 = 0,         // colour RGBA8
  kSurfaceDepth32f = 1,      // 32-bit float depth, sampleable
  kSurfaceR8 = 2,            // single channel, 8-bit
  kSurfaceDepth24S8 = 3,     // depth 24 / stencil 8, render-only storage
};

struct SurfaceDesc {
  uint32_t width = 0;        // pixels; 0 is rejected
  uint32_t height = 0;       // pixels; 0 is rejected
  uint8_t format = 0;        // SurfaceFormat
  uint8_t renderable = 0;    // colour formats: gets a framebuffer and can be drawn into
  uint8_t scale = 1;         // host pixels per GS pixel; 0 takes the device default
  uint8_t exclusive = 0;     // never taken from, nor returned to, the texture pool
};

// A rectangle in surface pixels, origin at the surface's first row. Operations ignore one whose
// width or height is not positive.
struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

enum StencilOp : uint8_t {
  kStencilKeep = 0,
  kStencilInvert = 1,
  kStencilIncrWrap = 2,
  kStencilDecrWrap = 3,
  kStencilReplace = 4,       // any other value keeps
};

// Stencil set-up applied around a draw. Seven bytes.
struct StencilState {
  uint8_t enabled = 0;       // 0: stencil test off and nothing else applies
  uint8_t func = 0;          // 1: pass where (stencil & read_mask) == (ref & read_mask); else always
  uint8_t ref = 0;
  uint8_t read_mask = 0;
  uint8_t write_mask = 0;
  uint8_t pass_op = 0;       // StencilOp where stencil and depth tests pass
  uint8_t depth_fail_op = 0; // StencilOp where the stencil test passes and the depth test fails
};
static_assert(sizeof(StencilState) == 7);

// A presentation request.
struct ScanoutDesc {
  SurfaceId source = 0;      // 0 shows nothing: the output is cleared to opaque black
  int32_t crop_x = 0, crop_y = 0, crop_width = 0, crop_height = 0;  // all 0: the whole source
  int32_t viewport_x = 0, viewport_y = 0;           // lower-left corner in output pixels
  int32_t viewport_width = 0, viewport_height = 0;  // below 1: the window's size
  uint8_t flip = 0;          // 1: the source's first row at the top of the output
  uint8_t filter = 0;        // 0 the texture's own sampling, 1 nearest, 2 bilinear; 3+ invalid
  uint8_t dither = 0;        // reduce to 5 bits per channel through the 4x4 matrix
  uint64_t dither_matrix = 0;  // entry i at bits 4i..4i+2, signed 3-bit; i = (row&3)*4 + (col&3)
  uint8_t to_window = 0;     // 1: show and swap; 0: capture only
};

// The vertex of a native mesh.
struct MeshVertex {
  float x, y, z;
  float s, t, q;
  uint8_t r, g, b, a;        // normalised
  uint8_t fog;               // normalised
  uint8_t pad[3];
  float nx, ny, nz;
  uint8_t lit_r, lit_g, lit_b, lit_a;  // normalised
};
static_assert(sizeof(MeshVertex) == 48);

// Per-draw parameters of a native mesh.
struct MeshDrawParams {
  float screen[4][4] = {};   // screen matrix, row-vector convention
  float shift[4] = {};       // x, y: GS origin taken off after the divide; z, w: texture scroll
  uint8_t lit = 0;
  uint8_t pad[3] = {};
  float light_dir[3][3] = {};
  float light_colour[3][3] = {};
  float ambient[3] = {};
  float screen_box[4] = {};  // min x, min y, max x, max y; narrows the scissor
  uint32_t first_vertex = 0;
  uint32_t vertex_count = 0; // 0 = all
};

// One raw screen vertex, the native draw interface's seven words: x, y, z, S, T, colour, Q.
struct RawVertex {
  float x, y, z;
  float s, t;
  uint32_t colour;           // RGBA8, R in the low byte
  float q;
};
static_assert(sizeof(RawVertex) == 7 * 4);

// Screen box of a vertex run: min x, min y, max x, max y. Callers that do not know it pass
// kUnknownScreenBox.
struct ScreenBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
inline constexpr ScreenBox kUnknownScreenBox{-1e9f, -1e9f, 1e9f, 1e9f};

struct BackendCaps {
  uint32_t max_texture_side = 0;
  uint8_t flags[4] = {};     // the GL device reports 0, 1, 1, 0
  uint64_t reserved = 0;
};

// Named by the interface only; no operation of this program gives them a layout.
struct SkinVertex;
struct MeshInstance;

}  // namespace orvo::render
