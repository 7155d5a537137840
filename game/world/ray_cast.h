// The world's ray cast through a chunk's collision. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct ChunkData;
struct CollisionTriangle;

// Casts the ray from `origin` along `direction` through the chunk's static collision (and, with a
// query, its placed instances) against the surfaces of `mask`; on a hit answers non-zero and
// shortens `direction` to the hit point. A direction within 5e-5 on every axis hits nothing.
s32 RayCastChunk(ChunkData* chunk, const Vector4* origin, Vector4* direction, u32 option, void* query, u32 mask);

// Whether the segment from `start` to `end` hits the chunk's static collision on a surface of
// `mask` (a triangle counts when its surface's flag word shares a bit with it): non-zero on a hit,
// which writes the fraction, the hit point and the triangle where each is given (null: not
// wanted). 0, nothing written, for chunk 0 or a chunk without collision data.
s32 GetCollisionCheck(ChunkData* chunk, const Vector4* start, const Vector4* end, u32 mask,
                      f32* fraction, Vector4* point, CollisionTriangle* triangle);
