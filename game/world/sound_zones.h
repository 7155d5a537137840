// The sound zones of a chunk: up to seven trigger volumes whose acoustic setting the listener takes
// while it stands in one (the chunk's zone addresses at +408, their count at +440). The world's
// code owns them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct TriggerVolume;
struct Vector4;

inline constexpr u32 kMostChunkSoundZones = 7;

// Adds the volume as a sound zone of the chunk: 1, or 0 when the chunk holds seven already (the
// volume stays the caller's).
s32 ChunkData_AddSoundBox(ChunkData* chunk, TriggerVolume* volume);
// 1 when the point lies in one of the chunk's sound zones. Also known as `InSoundBox`.
s32 ChunkData_InSoundBox(const ChunkData* chunk, const Vector4* point);
