// Diagnostic audit of GPU storage: every free, reallocation and CPU write of a texture or a
// buffer (and every rewrite of a vertex ring slice) counts whether the GPU still had presents in
// flight at that moment, which the driver then has to keep or rename storage for. Off unless
// QR_GFX_GPU_LIFETIME begins with "1" (read once by Init); off, every entry point returns at once
// and no fence is made. Render thread only (GL fences).
#pragma once

#include <cstdint>
#include <string>

#include "engine/gl/gpu_sync.h"

namespace orvo::render::gpu_lifetime {

enum Event { kFreed = 0, kRedefined = 1, kCpuWrite = 2 };

// Reads the switch (only the first call acts); prints the audit's notice when on.
void Init();
bool On();
// At every present: counts it, retires passed fences, waits for the oldest when 64 are in
// flight, then fences this present.
void OnSwap();
// Counted only for a non-zero id. The note says what happened; it is not stored.
void Texture(uint32_t id, int32_t width, int32_t height, Event event, const char* note);
void Buffer(uint32_t id, uint64_t bytes, Event event, const char* note);
void RingSlice(uint32_t buffer, uint32_t slice, uint32_t index, uint64_t bytes);
// The window's line ("[qr.gfx] GPU lifetime ..."), then a new window; empty when off.
std::string WindowLine();

// Tests: the fence source (null restores the GL one), and forgetting everything including the
// switch so that the next Init reads it again.
void SetSyncForTesting(GpuSync* sync);
void ResetForTesting();

}  // namespace orvo::render::gpu_lifetime
