#include "game/testkit/flow/progress_kit.h"

#include "game/libc/string.h"
#include "game/testkit/builders.h"

namespace qt {

GameProgress* BuildProgress(GameProgress* progress) {
  memset(progress, 0, sizeof(GameProgress));
  Checkpoint** checkpoints[] = {&progress->quick_checkpoint, &progress->entry_checkpoint,
                                &progress->marked_checkpoint};
  for (Checkpoint** cp : checkpoints) *cp = Checkpoint::Construct(NewRecord<Checkpoint>());
  GameProgress::Reset(progress, 0, nullptr);
  return progress;
}

GameProgress* NewProgress() { return BuildProgress(NewRecord<GameProgress>()); }

}  // namespace qt
