// The fuzz entries of the OGI and animation readers (tests/fuzz/ogi_module_fuzz.cpp and
// animation_module_fuzz.cpp feed them). An OGI input is one item of a code section's OGI
// sub-section (the counts, bounds, joints, key points, rigid models, bind matrices, skins and
// hulls), read in the compact layout (a RM2 package queued) and again in the loose one (none
// queued), each record asked for its joints by id and destroyed. An animation input is one item of
// the animation sub-section (the descriptor and its keyframe blocks in the disk-data pool), read
// and destroyed. Outside a fuzz run nothing is read.
#include "game/animation/animation_records.h"
#include "game/animation/ogi.h"
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/fuzz_input.h"
#include "game/testkit/qtest.h"

QT_TEST(ReaderFuzz, Ogi) {
  if (qt::FuzzInputSize() == 0) return;
  GetDiskManager_();
  qt::AnimationStartUpValues();
  const u8 layouts[2] = {1, 0};  // an RM2 package queued (compact), none (loose)
  for (const u8 queued : layouts) {
    qr::guest::Rm2Queued() = queued;
    BinaryReader* reader = qt::FuzzInputReader();
    auto* ogi = static_cast<Ogi*>(MemoryAllocate(sizeof(Ogi)));
    if (reader == nullptr || ogi == nullptr) return;
    memset(ogi, 0, sizeof(Ogi));
    InitOGI(ogi);
    ReadOgi(ogi, reader);
    for (u32 id = 0; id < 256; id += 51) GetJointIndexByID(ogi, id);
    DestroyOGI(ogi, 1);
  }
}

QT_TEST(ReaderFuzz, Animation) {
  if (qt::FuzzInputSize() == 0) return;
  GetDiskManager_();
  qt::AnimationStartUpValues();
  BinaryReader* reader = qt::FuzzInputReader();
  auto* animation = static_cast<u32*>(MemoryAllocate(36));
  if (reader == nullptr || animation == nullptr) return;
  memset(animation, 0, 36);
  InitAnimation(animation);
  ReadAnimation(animation, reader);
  DestroyAnimation(animation, 1);
}
