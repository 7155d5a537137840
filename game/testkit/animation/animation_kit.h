// Builders of the animation code's records for module tests: the start-up values it reads, OGI
// skeletons, animations with a joint and a blend-shape track, and the players a slot runs.
#pragma once

#include "game/animation/animation_data.h"
#include "game/animation/animation_player.h"
#include "game/animation/ogi.h"

struct GameNode;
struct InstanceContext;
struct ModelNode;
struct OgiAnimator;
struct ReaderStorage;

namespace qt {

// The clock rates (9,000 ticks a second) and the joint scale (1, 1, 1, 1) the game's start-up
// writes.
void AnimationStartUpValues();
// Makes the 144 bytes at `ogi` a skeleton of `n` joints with the given parents (255 roots), ids the
// index unless given, levels 1 and the slot count `n`; answers it.
Ogi* MakeSkeleton(Ogi* ogi, u32 n, const u8* parents, const u8* ids = nullptr);
// A skeleton in a new heap block.
Ogi* NewSkeleton(u32 n, const u8* parents, const u8* ids = nullptr);
// Makes the 36 bytes at `a` an animation of `frames` frames at `fps`, read from bytes: a joint
// track of one group whose rotation x comes from the rows (`rotation_x` a frame, 0 when null) and
// the other channels from constants (translation x `tx`, scale 1), and a blend-shape track of one
// constant channel `shape`; answers it.
Animation* MakeAnimation(Animation* a, u32 frames, u32 fps, const s16* rotation_x = nullptr,
                         s16 tx = 0, s16 shape = 2048);
Animation* NewAnimation(u32 frames, u32 fps, const s16* rotation_x = nullptr, s16 tx = 0,
                        s16 shape = 2048);
// A key block read into the disk-data pool by the product's reader: one group of `channels`
// channels (`mask` the constant ones; constants from index 0, animated columns from 0), the
// `c` constants, then `row_count` rows of `n` values: floats (ReadFloatData) or, in the 16-bit
// form, values x 4096 (ReadAnimationData).
AnimationDataInformation FloatKeyBlock(u32 channels, u16 mask, const f32* constants, u32 c,
                                       const f32* rows, u32 n, u16 row_count);
AnimationDataInformation FixedKeyBlock(u32 channels, u16 mask, const f32* constants, u32 c,
                                       const f32* rows, u32 n, u16 row_count);
// The executable's texts of cutscene piece file names as the tests have them ("CUTS", "\\", "%02d",
// ".CSP") and a first reader storage that only queues (8 readers): the requests stay queued for
// the test to hand their bytes over.
ReaderStorage* CutscenePieceLoading();
// The first joint-list player on the animator's slot (255 the root), 0 none.
AnimationPlayer* SlotPlayer(u32 animator, u32 slot);
// The animator of a chain of `joints` joints (ids and slots 0 to joints - 1) on a new model node
// (node class 3) of `context`: what the joint listeners of the context's parts join.
OgiAnimator* NewModelAnimator(InstanceContext* context, u32 joints);
// Gives the object node `agent` (class 1, laid out as an InstanceNodeType0) a game object whose
// script slot `slot` has OGI 5 (a two-joint skeleton) and animation 7 (60 frames at 30 a second)
// in the game's resource set (made when there is none), and its context a model node (class 3)
// without a model: what starting the slot's animation fills. Answers the model node.
ModelNode* GiveSlotAnimation(GameNode* agent, u16 slot);
// Whether the controller chain of the animator's slot holds `controller` (any listener record).
bool HoldsJointController(const OgiAnimator* an, u32 slot, const void* controller);

}  // namespace qt
