/*
 * Pausing and resuming edit one shared state word, and each withdraws the other's request if the
 * frame step has not settled it yet: running, paused, then resumed is running again.
 */
#include "game/core/run_state.h"

#include "game/guest_map.h"
#include "game/platform/ports.h"

void PauseGame() {
  u32& state = qr::guest::GameState();
  if (state == kRunRunning) {
    state = kRunPauseRequested;
  } else if (state == kRunResumeRequested) {
    state = kRunPaused;
  }
}

void ResumeGame() {
  u32& state = qr::guest::GameState();
  if (state == kRunPauseRequested) {
    state = kRunRunning;
  } else if (state == kRunPaused) {
    state = kRunResumeRequested;
  }
}

QR_RETAIL_PORT(0x00181B90, PauseGame);
QR_RETAIL_PORT(0x00181BC8, ResumeGame);
