// The material table's per-frame step (texture scrolling, waves and animation records) and the
// restart of a model's material animations.
#include "game/animation/material_animation.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/graphics/frame_services.h"
#include "game/graphics/graphics_table.h"
#include "game/graphics/material_data.h"
#include "game/graphics/model_animations.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/float.h"
#include "game/platform/imports.h"

namespace {

enum ScrollMode : u32 { kFromAnimation = 1, kScroll = 2, kSine = 3, kCosine = 4 };
constexpr u32 kUModeShift = 32;
constexpr u32 kVModeShift = 35;
constexpr u64 kModeMask = 7;
constexpr u64 kColourFollowsAnimation = 1ull << 60;
constexpr f32 kTurn = 6.2831855f;
constexpr u32 kRadians = 0;  // the angle conversion's mode
constexpr f32 kColourScale = 256.0f;
constexpr f32 kAlphaScale = 127.0f;

// phase minus its floor (the truncation, one lower for a negative phase with a fraction).
f32 Fraction(f32 phase) {
  f32 floor = static_cast<f32>(FloatToInt(phase));
  if (phase < floor) floor -= 1.0f;
  return phase - floor;
}

s32 AngleOf(f32 phase) {
  s32 units = 0;
  AngleFrom(&units, kRadians, phase * kTurn);
  return units;
}

// One coordinate's step: its phase advanced by t x speed, the result stored where its mode says.
void StepCoordinate(u32 mode, f32 t, f32 speed, f32* phase, f32* offset, f32* v_offset) {
  if (mode != kScroll && mode != kSine && mode != kCosine) return;
  *phase = *phase + t * speed;
  if (mode == kScroll) {
    *phase = Fraction(*phase);
    *offset = *phase;
  } else if (mode == kSine) {
    const s32 angle = AngleOf(*phase);
    *offset = SinOfAngle(&angle);
  } else {
    const s32 angle = AngleOf(*phase);
    *v_offset = CosOfAngle(&angle);
  }
}

void FollowAnimation(Shader* s, f32 t, u32 u_mode, u32 v_mode) {
  auto* animation = GuestPointer<MaterialAnimation>(s->animation);
  StepMaterialAnimation(animation, t);
  if (u_mode == kFromAnimation) s->u_offset = animation->u_offset;
  if (v_mode == kFromAnimation) s->v_offset = animation->v_offset;
  if ((s->settings & kColourFollowsAnimation) == 0) return;
  s->f52 = animation->red * kColourScale;
  s->f56 = animation->green * kColourScale;
  s->f60 = animation->blue * kColourScale;
  s->f64 = animation->alpha * kAlphaScale;
  const u8 bytes[4] = {ColourScaleByte(s->f52), ColourScaleByte(s->f56), ColourScaleByte(s->f60),
                       ColourScaleByte(s->f64)};
  memcpy(&s->colour, bytes, 4);
}

void StepShader(Shader* s, f32 t) {
  const u32 u_mode = static_cast<u32>((s->settings >> kUModeShift) & kModeMask);
  const u32 v_mode = static_cast<u32>((s->settings >> kVModeShift) & kModeMask);
  // A U cosine lands in the V offset; V is stepped after U.
  StepCoordinate(u_mode, t, s->u_speed, &s->u_phase, &s->u_offset, &s->v_offset);
  StepCoordinate(v_mode, t, s->v_speed, &s->v_phase, &s->v_offset, &s->v_offset);
  if (s->animation != 0) FollowAnimation(s, t, u_mode, v_mode);
}

// Every shader of the material (at most four) that has the "QRSH" tag.
template <typename F>
void ForEachShader(u32 material_data, F f) {
  Material* m = TaggedMaterialData(material_data);
  if (m == nullptr) return;
  for (u32 j = 0; j < m->shader_count && j < kMaterialShaders; ++j) {
    if (Shader* s = TaggedShader(m->shaders[j])) f(s);
  }
}

// The animation records of the first n materials of a material array restarted.
void RestartMaterials(u32 materials, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    orve_gfx2_resources_changed();
    const u32 resource = materials != 0 ? GuestPointer<u32>(materials)[i] : 0;
    if (resource == 0) continue;
    ForEachShader(GuestAddress(GuestPointer<MaterialResource>(resource)->material), [](Shader* s) {
      if (s->animation != 0)
        RestartMaterialAnimation(GuestPointer<MaterialAnimation>(s->animation));
    });
  }
}

}  // namespace

namespace Platform::Graphics {

void StepAnimations(const TimeClock* clock) {
  orve_gfx2_resources_changed();
  const GraphicsTableRecord* t = GraphicsTableOf(kMaterialKind);
  if (t->count == 0) return;
  const f32 seconds = static_cast<f32>(clock->delta) * qr::guest::TimeToTicks();
  // The count is read again after each material: an animation step may change the table.
  for (u32 i = 0; i < t->count && t->entries != 0; ++i) {
    const u32 resource = GuestPointer<GraphicsEntry>(t->entries)[i].resource;
    if (resource == 0) continue;
    ForEachShader(GuestAddress(GuestPointer<MaterialResource>(resource)->material),
                  [seconds](Shader* s) { StepShader(s, seconds); });
  }
}

void RestartAnimations(RigidModel* model) {
  u32 n = model->material_count;
  if (model->model != 0) {
    const u32 parts = GuestPointer<RigidModelData>(model->model)->part_count;
    if (parts < n) n = parts;
  }
  RestartMaterials(model->materials, n);
}

void RestartAnimations(Skin* skin) { RestartMaterials(skin->materials, skin->part_count); }

void RestartAnimations(BlendSkin* skin) { RestartMaterials(skin->materials, skin->part_count); }

}  // namespace Platform::Graphics
