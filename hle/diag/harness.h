// The harness: its reading of the game state from guest memory, and what the other services ask of
// it. The harness run (--harness-out) is not built yet: it is never armed and takes no audio.
#pragma once

#include <cstdint>

namespace qr::harness {

// Guest address of the game-context pointer.
inline constexpr uint32_t kGameContextAddress = 0x309888;

// Reads the game-context pointer and the 64-bit word 8 bytes into that context: the game state is
// bits 44..49, `second` bits 38..43 and `third` bits 50..55 (each output may be null). False when
// guest memory is not bound or does not reach the pointer, the pointer is 0, or the word lies
// outside guest memory.
bool ReadGameState(uint32_t* state, uint32_t* second, uint32_t* third);

// Whether a harness run is armed (--harness-out). Never, so far.
bool Armed();
// One boundary's mixed sound (interleaved stereo floats) for the run's audio hash when armed;
// nothing otherwise.
void OnAudioTick(const float* frames, uint32_t frame_count);

}  // namespace qr::harness
