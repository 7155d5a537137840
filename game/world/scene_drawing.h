// What the renderers use of the world, and the world's drawing of chunks: the view frustum a
// camera's angle and distances give, the drawing of the camera's chunk and of the chunks seen
// through its links (each at most once a frame), the chunks' view matrices, and the shadow pass
// over the same chunks. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ChunkData;
struct ChunkView;
struct LinkView;
struct ObjectPlace;
struct RenderView;

// A camera's field-of-view angle (16-bit units) and the matrix the renderer hands on; the frustum
// computation reads the angle only.
struct ViewFrustum {
  s32 angle;
  Matrix4x4 matrix;
};
static_assert(sizeof(ViewFrustum) == 68);

// The four matrices of a chunk's view (the 256 bytes at ChunkData +16), which a ChunkView points
// to (+256) while the chunk is drawn.
struct ChunkViewMatrices {
  Matrix4x4 camera;  // the camera's placement in this chunk's frame
  Matrix4x4 view;    // to_camera_chunk x the render view's +192
  Matrix4x4 to_camera_chunk;  // carries this chunk's coordinates into the camera chunk's
  Matrix4x4 inverse;          // the rigid inverse of to_camera_chunk
};
static_assert(sizeof(ChunkViewMatrices) == 256);
ChunkViewMatrices* ChunkMatrices(ChunkData* chunk);

// Link flag bits the drawing reads: the draw kind (0 never drawn through, 1 drawn through untested,
// 2 and more tested, portal planes allowed) and the opening's visibility class of this frame.
inline constexpr u32 kLinkDrawKindMask = 0x7Fu;
inline constexpr u32 kLinkVisibilityShift = 14;
inline constexpr u32 kLinkVisibilityMask = 3u << kLinkVisibilityShift;
// Chunk flag bit 22: the chunk has a scenery tree (bit 23, kChunkDrawn: its last draw drew).
inline constexpr u32 kChunkHasTree = 1u << 22;

namespace Platform {
// Writes the two view-plane sets (guest 0x3B4900, scale 1; 0x3B4960, sides widened 5 times) for
// the frustum's angle, the distances and the aspect. The frustum's matrix is not touched.
void SetViewFrustum(ViewFrustum* frustum, f32 near_distance, f32 far_distance, f32 aspect);
}  // namespace Platform

// Draws the camera's chunk and the chunks seen through its links for the view from the camera's
// placement, then the instances listed on the way.
void DrawScene(ChunkData* chunk, ObjectPlace* camera, RenderView* view);
// Draws one chunk's tree under the view (`planes`: six portal planes, or 0 for the chunk planes),
// then, with depth left and links switched on, the chunks behind its visible links. A chunk without
// a tree is not drawn; one already drawn this frame is not drawn again.
void DrawChunk(ChunkData* chunk, ChunkView* view, const Matrix4x4* camera, s32 depth,
               const Vector4* planes);
// Draws the link's far chunk through a linked view one level deeper.
void DrawLinkedChunk(LinkView* link, ChunkView* view, const Matrix4x4* camera, s32 depth);
// Writes each link's visibility class (bits 14-15): tested against the opening's box for links
// with a wall and a draw kind other than 1, else 1.
void LinksVisibility(ChunkData* chunk, ChunkView* view);

// The shadow pass over the chunk and the chunks linked to it (when the chunk has a shadow table):
// `camera` is handed through, `frustum` carries the chunk into the camera chunk's frame.
void DrawShadows(ChunkData* chunk, const Matrix4x4* camera, const Matrix4x4* frustum);
void DrawChunkShadows(ChunkData* chunk, s32 depth, const Matrix4x4* camera,
                      const Matrix4x4* to_camera);

// The standalone view set-up of a chunk: the camera placement copied in, the chunk (or portal)
// planes loaded, the view pointed at the matrices, the view and inverse matrices rebuilt. A view
// bound to no render view keeps the view matrix it had.
void SetUpChunkView(ChunkViewMatrices* block, ChunkView* view, const Matrix4x4* camera);
void SetUpLinkedChunkView(ChunkViewMatrices* block, ChunkView* view, const Matrix4x4* camera,
                          const Vector4* planes);
// Forwarders to the host's VU0 routines.
void VuTransformByRows(const Matrix4x4* m, const Vector4* v, Vector4* out);
void VuInvertRigid(Matrix4x4* out, const Matrix4x4* m);
