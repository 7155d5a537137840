// The harness: the outputs of a recorded run in the folder of --harness-out, and its reading of
// the game state from guest memory.
//
// Arming makes a run verifier (orvo::verify::VerifyHost) on the folder, which writes
// frames.fhash, audio.ahash, mem.mhash (empty here: the memory lane is off) and run.meta, and adds
// the harness's own files: frames.pdesc (a description line per picture event), state.trace (a
// line per change of the game's state) and, under QR_HARNESS_SAVE, frame_<key>.ppm pictures
// (every picture; QR_HARNESS_SAVE_AT="K[,K...]", read at arming, saves only the pictures of those
// keys).
// Pictures are named by their key, the clock's boundary count at the hand-over plus one.
//
// The state reads (the current, previous and next state of the game's flow controller, the
// GameContext, whose address is the guest word qr::guest::kGameContext) only read guest memory,
// through the checked accessors.
//
// Threads: the render thread calls OnPresent and OnPresentSkipped; the game thread arms, sets
// keys, runs the "harness" boundary hook, OnAudioTick and Finalize. The picture side and
// finalising share one lock, since the end-of-run wait for queued pictures is bounded.
#pragma once

#include <cstdint>
#include <string>

struct orve_draw;

namespace qr::harness {

// Reads the GameContext pointer and the 64-bit word 8 bytes into that context: the game state is
// bits 44..49, `second` (the previous state) bits 38..43 and `third` (the next, requested one)
// bits 50..55 (each output may be null). False, nothing written, when guest memory is not bound or
// does not reach the pointer, the pointer is 0, or the word lies outside guest memory.
bool ReadGameState(uint32_t* state, uint32_t* second, uint32_t* third);

// "WaitingForLoader", "Starting", ... "NoState" for the states 0 to 24; "?" above.
const char* StateName(uint32_t state);

// The game's title in the run's files.
inline constexpr const char* kTitle = "slus_20000_zorbi_velkorn";

// Arms the harness on `dir` with the build id text ("quillrun %08x"): the verifier with its
// memory lane off, state.trace and frames.pdesc (a file that does not open is skipped), the
// boundary hook "harness" and the run.meta key harness=port. True when armed, also when it
// already was (nothing more is done then); false with the reason in `error` (may be null) when
// the verifier cannot make its leg folder, leaving the harness unarmed.
[[nodiscard]] bool Arm(const std::string& dir, const std::string& build_id, std::string* error);
bool Armed();
// A run.meta key, when armed; nothing otherwise.
void Set(const std::string& key, const std::string& value);

// A picture the renderer drew and showed: read back from the draw interface, hashed, described
// and (under QR_HARNESS_SAVE, or QR_HARNESS_SAVE_AT naming its key) saved. A null device or an empty picture is recorded with hash 0
// and a zero description; one whose pixels cannot be read with hash 0 and no description.
void OnPresent(orve_draw* device, uint64_t key);
// A picture the renderer did not draw: hash 0 and a zero description.
void OnPresentSkipped(uint64_t key);
// One boundary's mixed sound (interleaved stereo floats) for the run's audio hash when armed.
void OnAudioTick(const float* frames, uint32_t frame_count);
// The "harness" hook: a state.trace line when the current game state changed.
void OnBoundary(uint64_t boundary);
// Once at the end of the run: the closing run.meta keys, the verifier's end, the files closed.
// The harness stays armed.
void Finalize();

// w x h pixels of bpp bytes (red, green, blue first), rows top first: "w,h,lum_sky,lum_mid,
// lum_ground,mean_r,mean_g,mean_b,clear_share,dhash". Empty unless pixels is not null, w and h
// are positive and bpp is 3 or 4.
std::string Describe(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytes_per_pixel);

// The verifier's leg folder; empty when there is no verifier.
const std::string& LegDir();

namespace testing {
// Forgets the arming (closing its files and removing its hook), so a test can arm again.
void Reset();
}  // namespace testing

}  // namespace qr::harness
