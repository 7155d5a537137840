// The world's ray cast through a chunk's collision. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct ChunkData;

// Casts the ray from `origin` along `direction` through the chunk's static collision (and, with a
// query, its placed instances) against the surfaces of `mask`; on a hit answers non-zero and
// shortens `direction` to the hit point. A direction within 5e-5 on every axis hits nothing.
s32 RayCastChunk(ChunkData* chunk, const Vector4* origin, Vector4* direction, u32 option, void* query, u32 mask);
