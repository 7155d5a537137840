// The null draw device (orve_draw_config.null_device) beside the GL one: one script of calls run
// on both answers the same at every step and leaves the same counts and censuses; the null device
// needs no window or context, may be driven from any thread, and holds no picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "engine/gl/orve_draw_device.h"

namespace {

// The script's resize later changes the width to 640 and leaves the height, so kH still sizes the
// picture read back at the end.
constexpr int32_t kW = 512, kH = 448;

// Both devices get the same frame size, depth and headless setting; null_device is the one field
// that differs, so a differing answer can be laid to the device.
orve_draw_config Config(bool null_device) {
  orve_draw_config c{};
  c.frame_width = kW, c.frame_height = kH;
  c.headless = 1;
  c.depth_bits = 24;
  c.null_device = null_device ? 1 : 0;
  return c;
}

// The corners are a top left, b top right, c bottom left and d bottom right, listed as triangles a
// b c and b d c that share the diagonal b to c. Cutting the list to five vertices therefore leaves
// one whole triangle and two spare ones.
std::vector<orve_draw_vertex> Quad(float x0, float y0, float x1, float y1) {
  const uint32_t colour = 0x80808080u;
  const orve_draw_vertex a{x0, y0, 0, 0, 0, colour, 1}, b{x1, y0, 0, 1, 0, colour, 1};
  const orve_draw_vertex c{x0, y1, 0, 0, 1, colour, 1}, d{x1, y1, 0, 1, 1, colour, 1};
  return {a, b, c, b, d, c};
}

// The user pointer is the device itself, as given to orve_draw_set_texture_resolver. The texture
// is made under the very handle asked for, so a draw state that already holds the handle needs no
// change.
int32_t MakeOnDemand(void* user, uint32_t handle) {
  const uint8_t white[4] = {255, 255, 255, 255};
  return orve_draw_texture_create_reserved_gpu_alpha(static_cast<orve_draw*>(user), handle, 1, 1,
                                                     white);
}

// Joins n values with single spaces and none at either end: 3, 0, 7 gives "3 0 7".
std::string Numbers(const uint64_t* v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + std::to_string(v[i]);
  return out;
}

// What a renderer front does in a frame or two, each answer as one line "<step>: <answer>".
std::vector<std::string> Script(orve_draw* d) {
  std::vector<std::string> lines;
  orve_draw_presentation twice{};
  twice.supersample = 2;
  // This comes before begin_frame, where the factor takes effect; the particle pass further down
  // needs the supersampled target.
  orve_draw_set_presentation(d, &twice);
  const auto note = [&](const char* step, long long answer) {
    lines.push_back(std::string(step) + ": " + std::to_string(answer));
  };
  orve_draw_clear clear{};
  clear.clear_colour = 1, clear.clear_depth = 1;
  orve_draw_begin_frame(d, &clear);
  orve_draw_state plain{};
  plain.depth_test = 1;
  const auto quad = Quad(0, 0, 8, 8);
  note("five vertices", orve_draw_submit(d, &plain, quad.data(), 5));
  note("two vertices", orve_draw_submit(d, &plain, quad.data(), 2));
  note("no state", orve_draw_submit(d, nullptr, quad.data(), 6));
  orve_draw_state copy = plain;
  copy.texture = orvo::orve::kFrameCopyTexture;
  copy.texture_function = 1;
  note("copy before any copy", orve_draw_submit(d, &copy, quad.data(), 6));
  note("frame copy", orve_draw_copy_frame(d));
  note("copy after the copy", orve_draw_submit(d, &copy, quad.data(), 6));
  const float box[4] = {10, 10, 40, 30};
  note("region copy", orve_draw_copy_frame_region(d, box));

  // Only a number exists at this point. The texture behind it is made by MakeOnDemand during the
  // first draw that names it, so the resolver has to be set before that draw.
  const uint32_t reserved = orve_draw_texture_reserve(d);
  orve_draw_set_texture_resolver(d, MakeOnDemand, d);
  orve_draw_state textured = plain;
  textured.texture = int32_t(reserved);
  note("reserved texture drawn", orve_draw_submit(d, &textured, quad.data(), 6));
  // The draw just before has already filled the handle, so this asks what a second creation under
  // it answers.
  note("made twice", orve_draw_texture_create_reserved_gpu_alpha(d, reserved, 1, 1, nullptr));
  textured.texture = 999;
  note("unknown texture", orve_draw_submit(d, &textured, quad.data(), 6));
  note("side above 4096", orve_draw_texture_create(d, 4097, 4, nullptr));
  const uint32_t t = orve_draw_texture_create(d, 64, 32, nullptr);
  // A handle is noted as made or not, never by its number, so the lines compare equal even if the
  // devices number their textures differently.
  note("64x32 made", t != 0);
  const std::vector<uint8_t> pixels(64 * 32 * 4, 0x40);
  note("upload", orve_draw_texture_upload(d, t, 0, 0, 64, 32, pixels.data(), 0));
  // Columns 60 to 67 are asked for in a texture 64 wide.
  note("upload past the side", orve_draw_texture_upload(d, t, 60, 0, 8, 1, pixels.data(), 0));
  // One buffer serves both levels: the full 64x32 level takes all 8192 bytes and a 32x16 level
  // needs only 2048 of them.
  const void* levels[2] = {pixels.data(), pixels.data()};
  note("mips", orve_draw_texture_set_mips(d, t, 2, levels));
  uint64_t census[8] = {};
  // Taken before the destroy below, while texture t still exists.
  orve_draw_texture_memory_census(d, census, 0);
  lines.push_back("textures " + Numbers(census, 8));
  orve_draw_texture_destroy(d, t);

  // Movie rings need surfaces the caller writes into, which neither device gives.
  note("movie ring made", orve_draw_movie_create(d, 64, 32, 0, 2) != 0);

  note("particle pass", orve_draw_particle_pass_begin(d));
  note("in the pass", orve_draw_submit(d, &plain, quad.data(), 6));
  orve_draw_particle_pass_end(d);
  uint64_t opened = 0, draws = 0;
  orve_draw_particle_pass_census(d, &opened, &draws);
  lines.push_back("particle census " + std::to_string(opened) + " " + std::to_string(draws));

  // Comparing with d turns the returned pointer into 0 or 1; the pointer itself would differ
  // between the two devices.
  note("presented", orve_draw_present(d) == d);
  orve_draw_begin_frame(d, &clear);
  note("second frame", orve_draw_submit(d, &plain, quad.data(), 6));
  orve_draw_present(d);
  note("frames presented", static_cast<long long>(orve_draw_frames_presented(d)));
  // The second frame has been presented by now; a resize is refused while a frame is open.
  note("resize", orve_draw_resize_frame(d, 640, 448));
  int32_t w = 0, h = 0, factor = 0;
  orve_draw_frame_size(d, &w, &h);
  note("frame width", w);
  orve_draw_target_size(d, &w, &h, &factor);
  note("target height", h);
  note("factor", factor);
  uint64_t counts[4] = {};
  orve_draw_counts(d, counts);
  lines.push_back("counts " + Numbers(counts, 4));
  uint64_t movie_drawn = 0, movie_refused = 0;
  orve_draw_movie_counts(d, &movie_drawn, &movie_refused);
  lines.push_back("movie counts " + std::to_string(movie_drawn) + " " +
                  std::to_string(movie_refused));
  return lines;
}

TEST(NullDrawDevice, AnswersEveryCallAsTheGlDeviceDoes) {
  const orve_draw_config gl_config = Config(false), null_config = Config(true);
  // What creation prints is held back and shown only if one of the two devices could not be made.
  testing::internal::CaptureStderr();
  orve_draw* gl = orve_draw_create(&gl_config);
  orve_draw* null_device = orve_draw_create(&null_config);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(gl, nullptr) << log;
  ASSERT_NE(null_device, nullptr) << log;
  EXPECT_STREQ(orve_draw_renderer(null_device), "null");
  EXPECT_STRNE(orve_draw_renderer(gl), "null");
  const std::vector<std::string> on_gl = Script(gl), on_null = Script(null_device);
  // The sizes must match before the loop, which indexes both lists by the length of the first.
  ASSERT_EQ(on_null.size(), on_gl.size());
  for (size_t i = 0; i < on_gl.size(); ++i) EXPECT_EQ(on_null[i], on_gl[i]);

  // What only pictures tell does not apply: the GL device has a picture, the null one none.
  orve_draw_arm_capture(gl, 1);
  // Arming comes before the present whose picture is to be kept, and both devices take the same
  // steps, so only the read-back may differ.
  orve_draw_arm_capture(null_device, 1);
  orve_draw_present(gl);
  orve_draw_present(null_device);
  // The script left the frame at 640x448, so four bytes a pixel make 1146880 bytes.
  std::vector<uint8_t> px(size_t(640) * kH * 4);
  int32_t w = 0, h = 0;
  EXPECT_EQ(orve_draw_read_presented(gl, px.data(), px.size(), &w, &h), 1);
  EXPECT_EQ(orve_draw_read_presented(null_device, px.data(), px.size(), &w, &h), 0);
  orve_draw_destroy(gl);
  orve_draw_destroy(null_device);
}

// The renderer front's render thread takes the device from the thread that made it: with no
// context to move, the null device lets it go and draws on the other thread.
TEST(NullDrawDevice, IsDrivenFromAnotherThread) {
  const orve_draw_config config = Config(true);
  testing::internal::CaptureStderr();
  orve_draw* d = orve_draw_create(&config);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(d, nullptr);
  // The creating thread lets go with 0 before the other thread takes the device with 1.
  ASSERT_EQ(orve_draw_bind_thread(d, 0), 1);
  // The thread stores its answers here and they are read only after join, which orders those
  // writes before the checks.
  int32_t drawn = 0, bound = 0;
  std::thread render([&] {
    bound = orve_draw_bind_thread(d, 1);
    // A null clear is accepted, so the frame begins without a clear description.
    orve_draw_begin_frame(d, nullptr);
    orve_draw_state plain{};
    const auto quad = Quad(0, 0, 16, 16);
    drawn = orve_draw_submit(d, &plain, quad.data(), 6);
    orve_draw_present(d);
  });
  render.join();
  EXPECT_EQ(bound, 1);
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(orve_draw_frames_presented(d), 1u);
  orve_draw_destroy(d);
}

}  // namespace
