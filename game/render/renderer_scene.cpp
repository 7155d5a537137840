// DrawRendererScene (renderer.h): a renderer's frame start, sky, chunk scenery and shadows.
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/graphics/lights.h"
#include "game/graphics/frame_services.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/render/render_target.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/render/renderer_controller.h"
#include "game/sound/movie_controller.h"
#include "game/world/scene_drawing.h"

namespace {

// The chunk's view matrix the renderer writes (+144) and its sky (+468), inside the world's words.
inline constexpr u32 kChunkViewMatrix = 144;
inline constexpr u32 kChunkSky = 468;
// Both offsets are raw byte positions, so these checks stop the build if a change to ChunkData
// moves its neighbours over the 64-byte matrix or the sky word.
static_assert(kChunkViewMatrix >= offsetof(ChunkData, world_data) &&
              kChunkViewMatrix + 64 <= offsetof(ChunkData, particle_view));
static_assert(kChunkSky >= offsetof(ChunkData, world_objects) &&
              kChunkSky + 4 <= offsetof(ChunkData, particle_section));

u8* ChunkBytes(ChunkData* chunk) { return reinterpret_cast<u8*>(chunk); }

void StartTargetFrame(const Renderer* r) {
  SetUpFrame(r->target, (r->flags & kRendererClearA) != 0, (r->flags & kRendererClearB) != 0);
}

// Draws one camera's view in a fixed order: view and target made current, frustum set from the
// lens, view matrices built, then sky, scene and shadows. The camera's chunk and the lens must not
// be null; DrawRendererScene checks both.
void DrawCameraScene(Renderer* r, InstanceContext* camera, CameraLens* lens) {
  RenderView* view = r->view;
  ChunkData* chunk = camera->chunk;
  RotateAndTranslate(camera->place);
  qr::guest::CurrentRenderView() = GuestAddress(view);
  qr::guest::CurrentRenderTarget() = GuestAddress(r->target);
  Sky* sky = *reinterpret_cast<Sky**>(ChunkBytes(chunk) + kChunkSky);
  ViewFrustum frustum;
  frustum.angle = lens->angle;
  InitIdentityMatrix(&frustum.matrix);
  ClearLightingUnused();
  Platform::SetViewFrustum(&frustum, lens->near_distance, lens->far_distance, CurrentAspect());
  RenderView::MakeMatrices(view, r->target);
  auto* chunk_view = reinterpret_cast<Matrix4x4*>(ChunkBytes(chunk) + kChunkViewMatrix);
  // The frustum is a local, so the chunk gets its own copy of the matrix, in place before
  // DrawScene is handed the chunk.
  gm::CopyMatrix(chunk_view, &frustum.matrix);
  if (sky != nullptr) {
    Platform::Graphics::DrawChunkSky(sky, view);
  } else {
    // A chunk without a sky gets its frame started here, with the renderer's own clear flags.
    StartTargetFrame(r);
  }
  DrawScene(chunk, camera->place, view);
  DrawShadows(chunk, &view->world_to_camera, &frustum.matrix);
}

}  // namespace

// Takes one of three paths, movie, camera scene or bare frame start, and ends each with
// DrawOverlay. A playing movie replaces the scene altogether and uses fixed clear arguments
// instead of the renderer's flags.
void DrawRendererScene(Renderer* r) {
  if (MoviePlaying()) {
    SetUpFrame(r->target, true, false);
    CallClassTableAt(TheMovieController(), GameMovieController::kTableWord, movie_slot::kDraw);
    DrawOverlay(r);
    return;
  }
  InstanceContext* camera = ViewCamera(r->view);
  // The lens is null without a camera or without a chunk behind it; the target's frame is then
  // still started, so the overlay has one to go on.
  CameraLens* lens = camera != nullptr && camera->chunk != nullptr ? CameraLensOf(camera) : nullptr;
  if (lens != nullptr) {
    DrawCameraScene(r, camera, lens);
  } else {
    StartTargetFrame(r);
  }
  DrawOverlay(r);
}
