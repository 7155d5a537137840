// Screen models: small untextured vertex strips with per-vertex colours that the game describes
// vertex by vertex, keeps by id (from 0xF0000001 up, wrapping back there) and draws later under
// two matrices: B gives the clip test vector (drawn where its w is above 0.001), A the GS screen
// position. The store is part of the graphics savestate as its state bytes.
//
// Guest arguments outside guest memory are ignored; restored state bytes are bounded (at most
// 65,536 models of at most 1,048,576 vertices, each checked against the bytes left before
// anything is allocated). Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/platform/types.h"

namespace qr::gfx {

inline constexpr uint32_t kFirstScreenModel = 0xF0000001u;
inline constexpr uint32_t kScreenModelsMax = 65536;
inline constexpr uint32_t kScreenModelVerticesMax = 1048576;

// The number of stored models.
size_t ScreenModelCount();
// The store as bytes: u32 count, u32 next id, then per model in ascending id order u32 id,
// u32 material, u32 vertex count n and n vertices (three f32, four colour bytes).
std::vector<uint8_t> ScreenModelState();
// Replaces the store (and empties the builder) with the state bytes; no bytes give an empty store.
// False for bytes that are not a whole state; the models read before the fault stay.
[[nodiscard]] bool RestoreScreenModelState(const uint8_t* bytes, size_t length);
// Whether RestoreScreenModelState would accept the bytes; changes nothing.
bool CheckScreenModelState(const uint8_t* bytes, size_t length);

}  // namespace qr::gfx

namespace qr {
using namespace qr::scalar;

void orve_graphics_begin_screen_model();
void orve_graphics_set_screen_model_material(u32 material);
void orve_graphics_set_screen_model_colour(u32 colour);
// Appends the x, y, z of the Vector4 at `vector` with the current colour.
void orve_graphics_add_screen_model_vertex(u32 vector);
// Stores the builder under a new id and returns it.
u32 orve_graphics_end_screen_model();
void orve_graphics_delete_screen_model(u32 id);
// Draws model `id` under matrices A (screen) and B (clip test), both 4x4 row-major floats; the
// colour argument is not read.
void orve_graphics_draw_screen_model(u32 id, u32 matrix_a, u32 matrix_b, u32 colour);

}  // namespace qr
