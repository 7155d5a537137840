// Recording fakes of the playable character's code that is not built yet (the parts themselves are
// the product's).
#include "game/character/character_aim.h"
#include "game/character/character_parts.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

