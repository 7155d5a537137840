// The graphics front's readers of texture and material records from a stream (the module's
// graphics resource readers). Game fiber only.
#pragma once

#include "game/graphics/graphics_records.h"

struct Stream;

// The texture of `id`: the table's when it holds one (no reference taken, nothing read), else a
// new texture with one reference, inserted under `id` and read from the stream. 0 when none can
// be had.
GameTexture* TextureFromStream(u32 id, Stream* stream);

namespace Platform::Graphics {
// Reads a material record into `material`: its material data ("QRMT") and its shaders ("QRSH").
void ReadMaterial(MaterialResource* material, Stream* stream);
}  // namespace Platform::Graphics
