// Native draw records: what the host renderer front hands to the draw back end.
// Plain C layout (every field 32 bits unless a byte is named), shared by the renderer front,
// the scene interpolator and the back end.
#pragma once

#include <cstdint>

// The GS-like render state of one draw. Two states are the same draw state when every field
// compares equal.
struct orve_draw_state {
  int32_t texture;          // texture handle; 0 untextured, -16 the frame copy
  int32_t gouraud;          // colour interpolated across the triangle
  int32_t depth_test;       // 0 never, 1 always, 2 greater or equal, 3 greater
  int32_t depth_write;      // write depth
  int32_t blend;            // alpha blending on
  uint8_t blend_a, blend_b, blend_c, blend_d;  // (A - B) * C / 128 + D selectors
  uint8_t blend_fixed;      // FIX, 128 = 1.0
  uint8_t pad0[3];
  int32_t alpha_test;       // alpha test on
  int32_t alpha_method;     // 0 never .. 7 not equal
  uint8_t alpha_ref;        // alpha reference
  uint8_t pad1[3];
  int32_t alpha_fail;       // 0 nothing, 1 colour only, 2 depth only, 3 colour without alpha
  int32_t linear_filter;    // bilinear filtering
  int32_t clamp_s, clamp_t; // clamp at the texture's edge
  int32_t texture_function; // 0 modulate, 1 decal, 2 highlight, 3 highlight 2
  int32_t texture_alpha;    // the texture's alpha is used
  int32_t scissor_x0, scissor_y0, scissor_x1, scissor_y1;  // inclusive, all 0 = whole frame
  int32_t no_colour;        // colour writes masked off
  int32_t stencil_role;     // 0 ordinary, 1/2 shadow-volume faces, 3 composite, 4 pass start
  int32_t frame_alpha;      // FBA
  int32_t receivers_only;   // shadow faces touch only non-caster pixels
  int32_t mip_max_level;    // MXL
  int32_t lod_k;            // 12-bit signed mip bias in 1/16 units
  int32_t lod_l;
  int32_t minify_filter;    // 2..5 select the GS mip filters
};

// One vertex of a screen-space triangle list: seven 32-bit words.
struct orve_draw_vertex {
  float x, y;      // frame pixels, top-left (0, 0)
  float z;         // GS depth as an integer value carried in a float
  float s, t;      // normalised texture coordinates, divided by q
  uint32_t colour; // RGBA8, 128 = 1.0 for alpha
  float q;         // homogeneous texture coordinate; 0, inf or NaN stand for 1
};

static_assert(sizeof(orve_draw_vertex) == 28, "orve_draw_vertex is seven words");

// The parameters of orve_draw_create.
struct orve_draw_config {
  int32_t frame_width, frame_height;    // GS frame size, both at least 1
  int32_t window_width, window_height;  // points; below 1 takes the frame size
  int32_t headless;                     // hidden 64x64 window that only carries the context
  const char* title;                    // null gives "orve_draw"
  int32_t stencil_diagnostics;          // the stencil probe prints its histograms
  int32_t depth_bits;                   // 24: the 24-bit GS depth mapping; else 32-bit
  int32_t null_device;                  // 1: the device that draws nothing (no window, no GL)
};

// The optional clear of orve_draw_begin_frame.
struct orve_draw_clear {
  uint8_t red, green, blue;
  uint8_t pad[1];
  int32_t clear_colour;  // colour to (red, green, blue) with alpha 255
  int32_t clear_depth;   // depth to 0
};

// One vertex of a static GPU mesh (the back end's MeshVertex layout).
struct orve_draw_mesh_vertex {
  float x, y, z;
  float s, t, q;
  uint8_t r, g, b, a;
  uint8_t fog;
  uint8_t pad[3];
  float nx, ny, nz;
  uint8_t lit_r, lit_g, lit_b, lit_a;
};
static_assert(sizeof(orve_draw_mesh_vertex) == 48, "orve_draw_mesh_vertex is 48 bytes");

// One vertex of a native skin mesh request (72 bytes); the back end makes no skin meshes, so the
// words are carried, not read.
struct orve_draw_skin_vertex {
  uint32_t words[18];
};
static_assert(sizeof(orve_draw_skin_vertex) == 72, "orve_draw_skin_vertex is 72 bytes");

// Per-draw parameters of a GPU mesh draw.
struct orve_draw_mesh_params {
  float screen[4][4];   // row-vector convention; x, y in 1/16 pixel after the divide, z GS depth
  float shift[4];       // x, y: GS origin taken off; z, w: added to S and T before the divide
  int32_t lit;
  float light_dir[3][3];
  float light_colour[3][3];
  float ambient[3];
  float screen_box[4];  // min x, min y, max x, max y in frame pixels
  int32_t first_vertex, vertex_count;  // 0, 0: the whole mesh; negatives count as 0
};

// How frames are shown in the window.
struct orve_draw_presentation {
  int32_t aspect;          // 1 4:3, 2 16:9, 3 16:10, 4 21:9, 5 the window's, 6 32:9, else the frame's
  int32_t fit;             // 0 inside, 1 fill, 2 whole multiples of the frame height
  int32_t offset_x, offset_y;  // frame pixels, scaled with the picture
  int32_t nearest;         // nearest scaling; else bilinear
  int32_t vsync;
  int32_t window_mode;     // 0 windowed, 1 fullscreen, 2 borderless
  int32_t supersample;     // stored 0..4, applied 1..4
  int32_t window_scale;    // windowed: the window at that multiple (at most 8) of the frame height
  int32_t texture_filter;  // 0 each draw's own, 1 every texture nearest, 2 every texture linear
};
