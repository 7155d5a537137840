// Stand-ins of services whose subsystem is not built yet. A subsystem A that calls a service of an
// unbuilt subsystem B includes B's header (the interface as B's own code will have it); the product
// links B's stand-in from B's folder (game/<b>/pending.cpp), which does the caller's safe fallback
// (nothing done, a zero, an empty record) and writes "[quillrun] <name>: not built yet" once:
//
//   QR_PENDING_STAND_IN(ForgetCutsceneAgent);
//   void ForgetCutsceneAgent(InstanceContext*) { QR_NOT_BUILT_YET(ForgetCutsceneAgent); }
//
// The build lists the stand-ins of the product (tools/module/ports.py: qr_pending_stand_ins), and a
// test names those left; the issue that builds B deletes its stand-ins. Module tests link the kit's
// recording fakes (game/testkit/fakes/) instead.
#pragma once

#include "game/platform/module.h"

// Writes the stand-in's line once (through orve_system_kputs).
void NotBuiltYet(const char* line, bool* said);

#define QR_PENDING_STAND_IN(name) \
  extern "C" __attribute__((used)) const char qr_pending_##name[] = #name
#define QR_NOT_BUILT_YET(name)                                   \
  do {                                                           \
    static bool said_ = false;                                   \
    NotBuiltYet("[quillrun] " #name ": not built yet\n", &said_); \
  } while (0)
