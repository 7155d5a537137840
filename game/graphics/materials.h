// The drawable materials of the graphics front: the "QRMT" material with up to four "QRSH" shaders
// (material_data.h) read from material items, made empty, made in code (the shared flat material,
// the particle material and the skid-mark materials) and destroyed. Game fiber only.
#pragma once

#include "game/graphics/material_data.h"

struct RigidModel;
struct MaterialResource;

namespace Platform::Graphics {
// An empty material in place: no shaders, bucket row 2, owning its shaders.
void ConstructMaterial(Material* material);
// Destroys a drawable material: every shader's texture released and animation freed, its shaders
// freed when the material owns them (never the flat material's static shader), the host told. A
// record without the "QRMT" tag is left alone. The record itself stays for its owner to free.
void DestroyMaterial(Material* material);
// Fills the static flat material (one untextured shader) and answers it; FlatMaterial answers it
// without filling it.
Material* MakeFlatMaterial();
Material* FlatMaterial();
// Fills `material` as the particle material, textured like the first particle page's material, and
// answers its new shader; 0 (the material left without shaders) when the heap refuses it.
Shader* MakeParticleMaterial(Material* material);
// A new skid-mark material (the variant by `flag`); 0 when the heap refuses it.
Material* MakeSkidMaterial(u32 flag);
// The rigid model's first material resource, 0 when it has none.
MaterialResource* FirstMaterial(const RigidModel* model);
}  // namespace Platform::Graphics
