#pragma once
// The host form of the game's VU1 program for skinned, vertex-lit triangle strips. It works in
// place on a 16 KiB image of VU1 data memory exactly as the console program did: the scale phase
// turns packed integer vertices into floats, a skin routine blends each vertex over up to three
// bone matrices, the clip mark flags triangles that leave the guard band, and the lit body
// transforms to screen space, lights each vertex with three directional lights and an ambient term
// and writes a GIF packet of textured, Gouraud-shaded strip vertices back into the image.
//
// Image layout (quadword addresses; every address computed wraps modulo 1,024):
// - qw 1.x: the output base OB (the lit body's packet); qw 3.x: N, the call list and the base of
//   the constants (N+78..81 screen rows, N+82..84 light directions transposed, N+85..87 light
//   colours, N+88 ambient, N+89..92 clip rows, N+93 guard-band scale; N+77 the eye and N+89..91
//   the map rows of the environment body).
// - the batch at B: qw B the strip's GIF tag, qw B+1.x the header (count of vertex quadwords in
//   bits 0..15, four per vertex), qw B+2 the position and texture scales, then per vertex
//   P (position, normal x), T (s, t, normal y, z), W (three bone weights whose low 9 bits are the
//   bone's index; the flags word) and C (colour integers).
// - bone k: rows at qw k+13..k+15, translation at k+16 (not wrapped; at most qw 527).
//
// Every float read from the image and every result follows the vector unit's float rule
// (VuNormalize); the caller holds a VuChopRoundGuard so that all arithmetic rounds toward zero.
// Phases return false, touching nothing, for a batch header with a count of 0 or one that is not a
// multiple of 4. No phase allocates; each touches only the image it is given, so several threads
// may run them at once on their own images.

#include <cstdint>
#include <utility>

#include "engine/games/slus_20000_zorbi_velkorn/vu1/vu1_program.h"

namespace title {

class SkinnedLitStrip {
 public:
  // Call-list routine numbers (micro address / 8).
  static constexpr uint32_t kClipMark = 0x166, kSkinCb0 = 0x196, kSkin1040 = 0x208;
  static constexpr uint32_t kLitBody = 0x2E4, kEnvBody = 0x354, kEnd = 0x12;
  // The environment program's build hash `Run` accepts besides the loaded-programs kind. It
  // stands for the game's own micro code, which this project does not have: a placeholder that
  // no recorded input carries (not 0, the hash of an input that names none).
  static constexpr uint64_t kEnvProgramHash = 0xFFFFFFFFFFFFFFFFull;

  // Scales the batch at B: P by qw B+2.x, T by qw B+2.y. `carry` (may be null) receives the word
  // the console's scale loop leaves behind (the w word of qw B+16+16*floor(count/16), converted
  // from an integer when count mod 16 is 8 or 12).
  static bool RunScalePhase(QwPtr mem, uint32_t batch, uint32_t* carry);
  // The skin routine at 0x0cb0: the scale phase, then every vertex skinned with its bones; P.w
  // gets the carry word, the normal has -0 turned into +0, the flags word is sign-extended.
  static bool RunSkinCb0(QwPtr mem, uint32_t batch);
  // The skin routine at 0x1040 on vertices already scaled, bones clamped first; P.w = pw.
  static bool RunSkin1040(QwPtr mem, uint32_t batch, uint32_t pw);
  // Marks in each flags word whether the triangle ending at that vertex touches a vertex outside
  // the guard band (bit 15 and the upper half) or not (bits 0..14).
  static bool RunClipMark0B30(QwPtr mem, uint32_t batch);
  // The lit body at 0x1720 for call-list entry `entry`: first is true when the packet was written
  // at OB (a valid header and at least three vertices); second has no meaning to callers.
  static std::pair<bool, uint32_t> RunSkinnedLitBody(QwPtr mem, uint32_t entry, uint32_t batch);

  // Not used by the game's draws; they serve a runner of a recorded unit snapshot.
  // The lit body, then qw 1 rotated, the packet at qw entry+3 kicked and the strip at the old OB.
  static bool RunSkinnedLitCall(QwPtr mem, uint32_t entry, uint32_t batch, Vu1HleOutput& out);
  // The environment-mapped body at 0x1aa0 with its two kicks.
  static bool RunSkinEnv1aa0(QwPtr mem, uint32_t entry, uint32_t batch, Vu1HleOutput& out);
  // The whole program from the input's start address (0, 0x90, 0x12A0, or the displacement
  // entries 0x1400 and 0x15A0) on the thread's working copy of the image.
  static bool Run(const Vu1HleInput& in, Vu1HleOutput& out);
};

}  // namespace title
