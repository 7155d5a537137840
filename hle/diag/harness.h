// The harness: its reading of the game state from guest memory (the current, previous and next
// state of the game's flow controller, the GameContext, whose address is the guest word
// qr::guest::kGameContext) and each state's name, and what the other services ask of it. The
// state reads only read guest memory, through the checked accessors. The harness run
// (--harness-out) is not built yet: it is never armed and takes no audio. Game thread.
#pragma once

#include <cstdint>

struct orve_draw;

namespace qr::harness {

// Reads the GameContext pointer and the 64-bit word 8 bytes into that context: the game state is
// bits 44..49, `second` (the previous state) bits 38..43 and `third` (the next, requested one)
// bits 50..55 (each output may be null). False, nothing written, when guest memory is not bound or
// does not reach the pointer, the pointer is 0, or the word lies outside guest memory.
bool ReadGameState(uint32_t* state, uint32_t* second, uint32_t* third);

// "WaitingForLoader", "Starting", ... "NoState" for the states 0 to 24; "?" above.
const char* StateName(uint32_t state);

// Whether a harness run is armed (--harness-out). Never, so far.
bool Armed();
// A presented (or captured) picture of the boundary, for the run's picture hashes when armed.
void OnPresent(orve_draw* device, uint64_t boundary);
// A boundary whose present showed no new picture.
void OnPresentSkipped(uint64_t boundary);
// One boundary's mixed sound (interleaved stereo floats) for the run's audio hash when armed;
// nothing otherwise.
void OnAudioTick(const float* frames, uint32_t frame_count);

}  // namespace qr::harness
