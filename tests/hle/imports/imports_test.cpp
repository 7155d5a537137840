// The host's import entries: the crossing counter's rule, and the placeholders of the families whose
// subsystem is not built yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/imports/host_functions.h"
#include "hle/imports/import_table.h"
#include "hle/imports/seam.h"

struct Z_env_instance_t;
extern "C" {
void Z_envZ_orve_audio_compact_sound_memory(Z_env_instance_t*);
uint32_t Z_envZ_orve_audio_set_voice_volume(Z_env_instance_t*, uint32_t, uint32_t, uint32_t);
void Z_envZ_orve_graphics_cull_test_box(Z_env_instance_t*, uint32_t);
void Z_envZ_orve_graphics_draw_placed_model(Z_env_instance_t*, uint32_t, uint32_t, uint32_t);
void Z_envZ_orve_gfx2_resources_changed(Z_env_instance_t*);
uint32_t Z_envZ_orve_saves_save_bytes(Z_env_instance_t*, uint32_t, uint32_t);
void Z_envZ_orve_io_initialise_heap(Z_env_instance_t*);
uint32_t Z_envZ_orve_io_allocate_heap(Z_env_instance_t*, uint32_t);
uint32_t Z_envZ_orve_io_free_heap(Z_env_instance_t*, uint32_t);
}

namespace {

TEST(SeamEpoch, CountingEntriesAddOneAndTheCullingEntriesNone) {
  testing::internal::CaptureStderr();
  const uint32_t start = qr_seam_epoch;
  EXPECT_NE(start, 0u);  // starts at 1 and only moves forward
  Z_envZ_orve_audio_compact_sound_memory(nullptr);
  EXPECT_EQ(qr_seam_epoch, start + 1);
  Z_envZ_orve_audio_set_voice_volume(nullptr, 0, 0, 0);
  EXPECT_EQ(qr_seam_epoch, start + 2);
  Z_envZ_orve_graphics_cull_test_box(nullptr, 0);
  Z_envZ_orve_graphics_draw_placed_model(nullptr, 0, 0, 0);
  EXPECT_EQ(qr_seam_epoch, start + 2);
  Z_envZ_orve_gfx2_resources_changed(nullptr);
  EXPECT_EQ(qr_seam_epoch, start + 4);
  // Wraps at 2^32.
  qr_seam_epoch = 0xFFFFFFFFu;
  Z_envZ_orve_audio_compact_sound_memory(nullptr);
  EXPECT_EQ(qr_seam_epoch, 0u);
  qr_seam_epoch = start + 4;
  testing::internal::GetCapturedStderr();
  // The placed-model entry made the draw device and the build pool: neither outlives the test.
  qr::gfx::testing::DestroyDevice();
  qr::gfx::testing::EndPool();
}

TEST(BuiltEntries, TheSavesEntriesReachTheCardArithmetic) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Z_envZ_orve_saves_save_bytes(nullptr, 3, 3), 7168u);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("not built yet"), std::string::npos);
}

TEST(BuiltEntries, TheIopHeapEntriesReachTheHeap) {
  testing::internal::CaptureStderr();
  Z_envZ_orve_io_initialise_heap(nullptr);
  const uint32_t block = Z_envZ_orve_io_allocate_heap(nullptr, 256);
  EXPECT_NE(block, 0u);
  EXPECT_EQ(Z_envZ_orve_io_free_heap(nullptr, block), 0u);
  EXPECT_EQ(int32_t(Z_envZ_orve_io_free_heap(nullptr, block)), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("not built yet"), std::string::npos);
}

// A family is on placeholders while any of its host functions is one: the families derived from the
// entries must be the families flagged in host_built.h. Building the last placeholder of a family
// (its BUILT lines) fails this until its flag is cleared.
TEST(Placeholders, FamiliesStillOnPlaceholders) {
  std::vector<std::string_view> derived;
  for (const auto& e : qr::imports::kImportEntries) {
    if (!e.host_function && std::find(derived.begin(), derived.end(), e.family) == derived.end()) {
      derived.push_back(e.family);
    }
  }
  const std::vector<std::string_view> flagged(qr::imports::kPlaceholderFamilies.begin(),
                                              qr::imports::kPlaceholderFamilies.end());
  EXPECT_EQ(derived, flagged);
  // Every family is built: no import is left on a placeholder.
  for (const auto& e : qr::imports::kImportEntries) EXPECT_TRUE(e.host_function) << e.name;
}

}  // namespace
