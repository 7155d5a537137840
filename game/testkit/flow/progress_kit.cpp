/*
 * Clears the whole record before its constructor runs, so rebuilding a used one starts from zeros
 * again.
 */
#include "game/testkit/flow/progress_kit.h"

#include "game/libc/string.h"
#include "game/testkit/builders.h"

namespace qt {

GameProgress* BuildProgress(GameProgress* progress) {
  memset(progress, 0, sizeof(GameProgress));
  return GameProgress::Construct(progress);
}

GameProgress* NewProgress() { return BuildProgress(NewRecord<GameProgress>()); }

}  // namespace qt
