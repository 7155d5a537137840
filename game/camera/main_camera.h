// The camera description of a layout camera (144 bytes, kept at the camera record's +96) and its
// reader, which the camera code owns. The description comes from discs and mods: the reader reads
// no further than its stream. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct Stream;

inline constexpr u32 kCameraDescriptionBytes = 144;

// Constructs the description on the 144-byte `block` and reads it from the stream.
void ReadMainCamera(void* block, Stream* stream);
