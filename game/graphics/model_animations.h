// Restarting the texture and UV animations of a model's materials (the graphics front's service;
// it tells the host). Game fiber only.
#pragma once

struct Skin;
struct BlendSkin;
struct RigidModel;

namespace Platform::Graphics {
void RestartAnimations(Skin* skin);
void RestartAnimations(BlendSkin* skin);
void RestartAnimations(RigidModel* model);
}  // namespace Platform::Graphics
