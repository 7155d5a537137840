/*
 * Checks what the render interface does when a backend leaves its optional operations out, and
 * checks the recording backend that other tests can rely on. The first test calls those operations
 * through the base class and expects refusals, zeros and null with nothing recorded. The last one
 * creates surfaces, draws and reads back, then compares the whole call log, so adding or moving a
 * call there changes the expected list.
 */
#include "engine/render/backend.h"

#include <gtest/gtest.h>

#include "tests/fixtures/recording_backend.h"

namespace {

using orvo::render::Backend;
using orvo::render::SurfaceDesc;
using qr::fixtures::RecordingBackend;

TEST(Backend, OptionalOperationsHaveNoEffect) {
  RecordingBackend rec;  // implements only the pure operations
  Backend& b = rec;
  orvo::render::MeshDrawParams mesh;
  const float floats[4] = {};
  EXPECT_EQ(b.TakeMeshPacket(), 0u);
  EXPECT_FALSE(b.DrawMeshPacket(1, 2, mesh));
  EXPECT_FALSE(b.DrawMeshPacketInstances(1, 2, 3, 4, nullptr, 0));
  EXPECT_EQ(b.InstancedPacketDraws(), 0u);
  EXPECT_EQ(b.TakeSkinPacket(), 0u);
  EXPECT_FALSE(b.DrawSkinPacket(1, 2, mesh, floats, 4, floats, 4));
  EXPECT_EQ(b.ReserveRaw(100), nullptr);
  orvo::render::StencilState stencil;
  stencil.enabled = 1;
  b.ApplyStencilState(stencil);
  b.ResetStencilState();
  // An arbitrary mark: a refused query must leave the caller's value as it was.
  size_t bytes = 12345;
  EXPECT_FALSE(b.SurfaceMemory(1, &bytes));
  EXPECT_EQ(bytes, 12345u);
  EXPECT_FALSE(b.DrawMoviePicture(Backend::MoviePicture{}));
  b.KeepDepthAcrossCopies(1, true);
  // The message is evaluated only when the check fails, so `front()` is never called on an empty
  // list.
  EXPECT_TRUE(rec.calls.empty()) << rec.calls.front();
}

TEST(Backend, DefaultSurfaceDescriptionIsZeroButScale) {
  const SurfaceDesc d;
  EXPECT_EQ(d.width, 0u);
  EXPECT_EQ(d.height, 0u);
  EXPECT_EQ(d.format, 0);
  EXPECT_EQ(d.renderable, 0);
  EXPECT_EQ(d.scale, 1);
  EXPECT_EQ(d.exclusive, 0);
}

TEST(RecordingBackend, HandlesAndCalls) {
  RecordingBackend rec;
  SurfaceDesc desc;
  desc.width = 64;
  desc.height = 32;
  desc.scale = 0;
  EXPECT_EQ(rec.CreateSurface(SurfaceDesc{}), 0u) << "zero size";
  const auto a = rec.CreateSurface(desc);
  const auto b = rec.CreateSurface(desc);
  EXPECT_EQ(a, 1u) << "a failed create uses no handle";
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(rec.DescribeSurface(a).scale, 1) << "scale 0 takes the default";
  rec.DestroySurface(a);
  EXPECT_EQ(rec.DescribeSurface(a).width, 0u);
  EXPECT_EQ(rec.CreateSurface(desc), 3u) << "handles are not reused";

  orvo::gs::DrawIr ir;
  ir.vertices.resize(7);
  orvo::render::DrawParams params;
  params.target = b;
  EXPECT_EQ(rec.Draw(ir, orvo::gs::TextureSource{}, params).drawn, 1);
  ir.vertices.resize(2);
  // Two vertices cannot make a triangle, so nothing is drawn, yet the call is still recorded.
  EXPECT_EQ(rec.Draw(ir, orvo::gs::TextureSource{}, params).drawn, 0);
  ASSERT_EQ(rec.draws.size(), 2u);

  const auto ticket = rec.BeginReadback(b, orvo::render::Rect{0, 0, 2, 2});
  // Room for 2x2 pixels of four bytes each.
  uint8_t pixels[16];
  EXPECT_TRUE(rec.PollReadback(ticket, pixels, 0));
  EXPECT_FALSE(rec.PollReadback(ticket, pixels, 0)) << "a ticket polls once";

  // Refused calls are logged too: the zero-size create with handle 0, the short draw and the
  // second poll. `DescribeSurface` leaves no entry, and tickets are numbered apart from surfaces.
  const std::vector<std::string> want = {
      "CreateSurface 0x0 f0 -> 0", "CreateSurface 64x32 f0 -> 1", "CreateSurface 64x32 f0 -> 2",
      "DestroySurface 1",          "CreateSurface 64x32 f0 -> 3", "Draw 7v target 2",
      "Draw 2v target 2",          "BeginReadback 2 0,0 2x2 -> 1", "PollReadback 1",
      "PollReadback 1",
  };
  EXPECT_EQ(rec.calls, want);
}

}  // namespace
