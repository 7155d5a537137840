// The world's queries of the links between chunks that the title's warp command asks: the link of
// a chunk that leads to another and the point in front of a link's wall. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct ChunkData;
struct LinkView;

// The chunk link of `from` that leads to `to` (its byte +2 flags, its load wall the wall record),
// null for none. Also known as `FUN_001f2450`.
LinkView* FindLinkTo(ChunkData* from, ChunkData* to);
// The point in front of the wall record `wall` where a warped character is placed. Also known as
// `FUN_001f1568`.
void WallMiddle(Vector4* out, u32 wall);
