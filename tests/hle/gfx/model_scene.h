#pragma once
// Guest records of model drawing written into a test's guest memory, and the host model behind
// them: a rigid model record with its part table, the model record, one material a part (each
// with its shaders), a renderer record and a chunk view. The host model is put into the store
// directly from parts made by model_fixture.h.

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/guest_map.h"
#include "hle/gfx/model_parts.h"
#include "hle/module/guest_memory.h"
#include "tests/hle/gfx/model_fixture.h"

namespace qr::gfx::modeltest {

inline constexpr uint32_t kRigid = 0x200000, kTable = 0x200100, kModel = 0x200200,
                          kPartRecords = 0x200400, kMaterials = 0x210000, kShaders = 0x240000,
                          kTexture = 0x280000, kRenderer = 0x300000, kChunk = 0x301000,
                          kWorld = 0x302000, kLights = 0x303000;
inline constexpr uint64_t kTexturedBit = uint64_t(1) << 27, kNoFbaBit = uint64_t(1) << 56;

inline void Put32(uint32_t a, uint32_t v) { std::memcpy(GuestRange(a, 4), &v, 4); }
inline void Put64(uint32_t a, uint64_t v) { std::memcpy(GuestRange(a, 8), &v, 8); }
inline void PutF(uint32_t a, float v) { std::memcpy(GuestRange(a, 4), &v, 4); }
inline void PutFloats(uint32_t a, const float* f, size_t n) { std::memcpy(GuestRange(a, 4 * n), f, 4 * n); }

struct ShaderSpec {
  uint32_t kind = 1;
  uint64_t settings = kNoFbaBit;
  uint32_t texture = 0;
  float scroll_s = 0, scroll_t = 0, distortion = 0;
};

// The material of part k: `row`, its shaders (at most 8 written).
inline uint32_t MaterialAt(uint32_t k) { return kMaterials + 0x1000 * k; }
inline void WriteMaterial(uint32_t k, uint32_t row, const std::vector<ShaderSpec>& shaders) {
  const uint32_t at = MaterialAt(k);
  std::memset(GuestRange(at, 96), 0, 96);
  std::memcpy(GuestRange(at, 4), "QRMT", 4);
  Put32(at + 8, row);
  Put32(at + 12, uint32_t(shaders.size()));
  for (uint32_t i = 0; i < shaders.size() && i < 8; ++i) {
    const uint32_t sh = kShaders + 0x10000 * k + 0x200 * i;
    Put32(at + 16 + 4 * i, sh);
    std::memset(GuestRange(sh, 120), 0, 120);
    std::memcpy(GuestRange(sh, 4), "QRSH", 4);
    Put32(sh + 4, shaders[i].kind);
    Put64(sh + 8, shaders[i].settings);
    Put32(sh + 20, shaders[i].texture);
    PutF(sh + 36, shaders[i].scroll_s);
    PutF(sh + 40, shaders[i].scroll_t);
    PutF(sh + 88, shaders[i].distortion);
  }
}

// The rigid record of `parts` parts over the model record (also `parts`), the part table pointing
// at each part's material; the host model of the given parts in the store.
inline Model& WriteModel(std::vector<Part> parts, uint8_t environment = 0, uint8_t billboard = 0) {
  const uint32_t n = uint32_t(parts.size());
  std::memset(GuestRange(kRigid, 32), 0, 32);
  Put32(kRigid + 8, kTable);
  Put32(kRigid + 12, kModel);
  GuestRange(kRigid + 20, 1)[0] = environment;
  GuestRange(kRigid + 21, 1)[0] = billboard;
  Put32(kRigid + 24, n);
  std::memset(GuestRange(kModel, 28), 0, 28);
  Put32(kModel + 8, n);
  for (uint32_t k = 0; k < n; ++k) {
    Put32(kTable + 4 * k, kPartRecords + 16 * k);
    Put32(kPartRecords + 16 * k + 8, MaterialAt(k));
  }
  Model& model = Models()[kModel];
  model.parts = std::move(parts);
  model.sources.resize(model.parts.size());
  return model;
}

// A renderer record whose screen matrix is `PlainView`'s, clip and the other matrices the
// identity scaled down, with a camera at (0, 0, -100).
inline void WriteRenderer(float clip = 1.0f / 1024) {
  const geo::View v = PlainView(true, clip);
  Put32(guest::kCurrentRenderView, kRenderer);
  std::memset(GuestRange(kRenderer, 368), 0, 368);
  float identity[16] = {};
  for (int i = 0; i < 4; ++i) identity[5 * i] = 1;
  float view[16];
  std::memcpy(view, identity, sizeof view);
  view[14] = 100;
  PutFloats(kRenderer + 0, identity, 16);
  PutFloats(kRenderer + 64, view, 16);
  PutFloats(kRenderer + 128, &v.clip[0][0], 16);
  PutFloats(kRenderer + 192, &v.screen[0][0], 16);
  PutFloats(kRenderer + 256, &v.screen[0][0], 16);
  PutFloats(kRenderer + 320, v.clip_scale, 4);
}

inline void WriteWorld(const float* world) { PutFloats(kWorld, world, 16); }

// A chunk view with PlainView's matrices and `visibility`.
inline void WriteChunk(uint32_t visibility, float clip = 1.0f / 1024) {
  const geo::View v = PlainView(true, clip);
  std::memset(GuestRange(kChunk, 264), 0, 264);
  PutFloats(kChunk + 64, &v.clip[0][0], 16);
  PutFloats(kChunk + 128, &v.screen[0][0], 16);
  PutFloats(kChunk + 192, v.clip_scale, 4);
  Put32(kChunk + 248, visibility);
}

}  // namespace qr::gfx::modeltest
