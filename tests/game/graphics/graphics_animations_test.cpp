// The material table's per-frame step over materials the tests build (scrolls, waves, offsets and
// colours from animation records, on the kit's fakes of the animation records) and the restart of
// a model's material animations.
#include "game/animation/material_animation.h"
#include "game/core/clock.h"
#include "game/graphics/frame_services.h"
#include "game/graphics/model_animations.h"
#include "game/guest_map.h"
#include "game/testkit/graphics/graphics_kit.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u64 kUMode = 32, kVMode = 35;

// A material in the material table with one shader of the U and V modes; its shader.
Shader* TabledShader(u32 u_mode, u32 v_mode, u64 more = 0) {
  qt::EmptyGraphicsTables();
  Shader* s = nullptr;
  MaterialResource* r = qt::MaterialWithShader(u64{u_mode} << kUMode | u64{v_mode} << kVMode | more, &s);
  r->header.id = 1;
  InsertGraphics(GraphicsTableOf(kMaterialKind), GuestAddress(r), 1);
  return s;
}

bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }

// Steps the table by one second (one clock unit of one second).
void StepOneSecond() {
  qr::guest::TimeToTicks() = 1.0f;
  TimeClock clock{1, 0, 1};
  Platform::Graphics::StepAnimations(&clock);
}

}  // namespace

namespace {

// Whether the material animation at `animation` runs (the kit's animated materials start running).
bool Running(u32 animation) { return (*GuestPointer<u32>(animation) & kMaterialAnimationRunning) != 0; }

}  // namespace

QT_TEST(MaterialSteps, AScrollKeepsItsPhaseInZeroToOne) {
  struct Case {
    const char* label;
    f32 speed;
    f32 phases[5];
  };
  const Case cases[] = {{"a quarter a second", 0.25f, {0.25f, 0.5f, 0.75f, 0.0f, 0.25f}},
                        {"backwards", -0.25f, {0.75f, 0.5f, 0.25f, 0.0f, 0.75f}}};
  for (const Case& c : cases) {
    Shader* s = TabledShader(2, 0);
    s->u_speed = c.speed;
    for (f32 phase : c.phases) {
      StepOneSecond();
      if (s->u_phase != phase || s->u_offset != phase) QT_FAIL(c.label);
    }
  }
}

QT_TEST(MaterialSteps, WavesLandInTheirOffsetsAndVIsSteppedAfterU) {
  struct Case {
    const char* label;
    u32 u_mode, v_mode;
    f32 u_after, v_after;  // -9: unchanged
  };
  const Case cases[] = {{"U sine", 3, 0, 1.0f, -9.0f},
                        {"U cosine goes to V", 4, 0, -9.0f, 0.0f},
                        {"U cosine, V scroll", 4, 2, -9.0f, 0.5f},
                        {"modes 5 to 7 do nothing", 5, 7, -9.0f, -9.0f}};
  for (const Case& c : cases) {
    Shader* s = TabledShader(c.u_mode, c.v_mode);
    s->u_speed = 0.25f;
    s->v_speed = 0.5f;
    s->u_offset = s->v_offset = -9.0f;
    StepOneSecond();
    if (!Near(s->u_offset, c.u_after) || !Near(s->v_offset, c.v_after)) QT_FAIL(c.label);
  }
}

QT_TEST(MaterialSteps, AnAnimationRecordGivesOffsetsAndTheColour) {
  Shader* s = TabledShader(1, 1, 1ull << 60);
  auto* a = static_cast<MaterialAnimation*>(qt::ZeroedBlock(sizeof(MaterialAnimation)));
  s->animation = GuestAddress(a);
  a->u_offset = 0.125f;
  a->v_offset = 0.375f;
  a->red = 0.5f;
  a->green = 0.25f;
  a->blue = 0.0f;
  a->alpha = 1.0f;
  StepOneSecond();  // a record without keyframes keeps its values
  QT_EXPECT_EQ(s->u_offset, 0.125f);
  QT_EXPECT_EQ(s->v_offset, 0.375f);
  QT_EXPECT_EQ(s->f52, 128.0f);
  QT_EXPECT_EQ(s->f56, 64.0f);
  QT_EXPECT_EQ(s->f64, 127.0f);
  const u8* colour = reinterpret_cast<const u8*>(&s->colour);
  QT_EXPECT_EQ(colour[0], 255u);  // 128 x 128 clamped
  QT_EXPECT_EQ(colour[2], 0u);
  QT_EXPECT_EQ(colour[3], 255u);
  // Without bit 60 the colour stays.
  s->settings &= ~(1ull << 60);
  s->colour = 0x01020304;
  StepOneSecond();
  QT_EXPECT_EQ(s->colour, 0x01020304u);
}

QT_TEST(MaterialSteps, UntaggedRecordsAndAnEmptyTableAreLeftAlone) {
  Shader* s = TabledShader(2, 0);
  s->u_speed = 0.25f;
  s->tag = 0;
  StepOneSecond();
  QT_EXPECT_EQ(s->u_phase, 0.0f);
  qt::EmptyGraphicsTables();
  qt::ClearCalls();
  StepOneSecond();
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_resources_changed"), 1u);
}

QT_TEST(MaterialRestarts, AModelRestartsTheMaterialsItsPartsUse) {
  struct Case {
    const char* label;
    u32 materials;
    u32 parts;  // of the rigid model's model; 0: no model
    u32 restarted;
  };
  const Case cases[] = {{"five materials, three parts", 5, 3, 3},
                        {"two materials, three parts", 2, 3, 2},
                        {"no model", 4, 0, 4},
                        {"no materials", 0, 3, 0}};
  for (const Case& c : cases) {
    auto* model = static_cast<RigidModel*>(qt::ZeroedBlock(sizeof(RigidModel)));
    auto* materials = static_cast<u32*>(qt::ZeroedBlock(4 * 5 + 4));
    u32 animations[5] = {};
    for (u32 i = 0; i < c.materials; ++i) materials[i] = qt::AnimatedMaterial(&animations[i]);
    model->materials = GuestAddress(materials);
    model->material_count = c.materials;
    if (c.parts != 0) {
      auto* data = static_cast<RigidModelData*>(qt::ZeroedBlock(sizeof(RigidModelData)));
      data->part_count = c.parts;
      model->model = GuestAddress(data);
    }
    Platform::Graphics::RestartAnimations(model);
    for (u32 i = 0; i < c.materials; ++i) {
      if (Running(animations[i]) != (i >= c.restarted)) QT_FAIL(c.label);
    }
  }
  auto* skin = static_cast<Skin*>(qt::ZeroedBlock(sizeof(Skin)));
  u32 animation = 0;
  skin->materials = qt::MaterialArray(qt::AnimatedMaterial(&animation));
  skin->part_count = 1;
  auto* blend = static_cast<BlendSkin*>(qt::ZeroedBlock(sizeof(BlendSkin)));
  blend->materials = skin->materials;
  Platform::Graphics::RestartAnimations(blend);  // no parts: nothing
  QT_EXPECT_TRUE(Running(animation));
  Platform::Graphics::RestartAnimations(skin);
  QT_EXPECT_FALSE(Running(animation));
}
