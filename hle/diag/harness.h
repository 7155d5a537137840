// The harness's reading of the game state from guest memory.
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

}  // namespace qr::harness
