#pragma once
// The two short routines of the skinned-strip program that run before its main body: each adds a
// scaled per-vertex displacement to a run of vertex positions in data memory. `RunDisplaceInt`
// takes vertices stored as integers (and also scales their second quadword), `RunDisplaceFloat`
// vertices stored as floats. Only `SkinnedLitStrip::Run` calls them (entries 0x1400 and 0x15A0).
//
// Layout (B: low 16 bits of ITOP for the integer form, VI13 of the registers for the float form):
// qw 7 a ring of four words whose x is the address S of the displacement scale (S + 1 on: one
// displacement of four integers per vertex); qw B+1.x the vertex word count c (low 16 bits a
// non-zero multiple of 4); qw B+2 the position and second-quadword scales; vertex i at B+3+4i.
// Both work on the thread's working copy under the float rules and report every changed quadword;
// a run that does not reach its end within 4,096 vertices declines.

#include <cstdint>

#include "engine/games/slus_20000_zorbi_velkorn/vu1/vu1_program.h"

namespace title {

class DisplacePrefix {
 public:
  static constexpr uint32_t kIntEntry = 0x1400, kFloatEntry = 0x15A0;
  static constexpr uint32_t kIntStop = 0x1598, kFloatStop = 0x1720;

  // Decline (false) without registers or with a bad count; they do not check `startPc`.
  static bool RunDisplaceInt(const Vu1HleInput& in, Vu1HleOutput& out);
  static bool RunDisplaceFloat(const Vu1HleInput& in, Vu1HleOutput& out);
};

}  // namespace title
