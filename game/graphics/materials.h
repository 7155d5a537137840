// The drawable materials of the graphics front. Game fiber only.
#pragma once

struct Material;

namespace Platform::Graphics {
// Destroys a drawable material: its textures and animation data released, the host told. The
// record itself stays for its owner to free.
void DestroyMaterial(Material* material);
}  // namespace Platform::Graphics
