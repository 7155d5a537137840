// The GLSL texts of the back end's programs ("#version 410 core"), carried in the program and
// compiled by GlShaderLibrary. The GS program reproduces the GS pixel pipeline per pixel:
// screen-linear texture coordinates with a per-pixel divide, GS texture functions and LOD, Z and
// palette views of targets, fog, alpha and destination-alpha tests, the depth-source test, the
// blend equation over a copy of the target, colour clamp or wrap, the forced alpha bit, 16-bit
// quantisation with dithering and the 16-bit write mask.
//
// Alpha conventions: GS alpha 128 is opaque; targets drawn without the program blend store it
// doubled (128 -> 255); draws with the program blend store the GS value itself.
#pragma once

namespace orvo::render {

struct GlShaderSources {
  // The GS program (attributes 0-3 of GpuVertex).
  static const char* Ps2Vertex();
  static const char* Ps2Fragment();
  // Presentation: a quad in normalised device coordinates.
  static const char* ScanoutVertex();
  static const char* ScanoutFragment();        // alpha forced to 1
  static const char* ScanoutDitherFragment();  // 5 bits per channel through a 4x4 matrix
  // Shadow-volume passes, with the GS vertex text.
  static const char* StencilStripFragment();
  static const char* StencilInvertFragment();
  // The device's stencil operations.
  static const char* ConstVertex();
  static const char* ConstFragment();
  static const char* OpaqueMaskFragment();
  // Texts of the GPU-mesh path, which the program keeps off; nothing builds them.
  static const char* StencilClearFragment();
  static const char* CopyVertex();
  static const char* CopyFragment();
  static const char* LeanPs2Vertex();
  static const char* LeanPs2Fragment();
  static const char* Ps2SkinVertex();
  static const char* LeanPs2InstancedVertex();
};

}  // namespace orvo::render
