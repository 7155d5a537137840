// The game flow's background work: what is left of a frame spent on streaming, chunk loading,
// queued node and context deletion, resource-set teardown and disk-data compaction, each under its
// time budget; and the unbudgeted pass that warps and chunk unloading use to flush. Game fiber
// only.
#pragma once

#include "game/platform/module.h"

// `budgeted` 1: passes of every kind of work while the frame has time left, then compaction and
// the deferred frees; 1 when work was done and more may remain, 0 when a pass found nothing.
// `budgeted` 0: one step of deletion, teardown and compaction, then the deferred frees; 1 when any
// step did work. Also known as `FUN_0017ddc8` and `RunBackgroundWork`.
s32 BackgroundWork(u32 budgeted);
