// Particle sections as the disc holds them, written field by field in the order of their format
// version, for the reader's tests and the chunk files' fuzz seeds: any byte run with Raw, U32, U16,
// Byte and F32 takes them (in module code, Bytes).
#pragma once

#include "game/platform/types.h"
#if defined(__wasm__)
#include "game/testkit/loading/loading_kit.h"
#endif

namespace particle_bytes {

using namespace qr::scalar;
#if defined(__wasm__)
using Bytes = qt::ItemBytesOf<16384>;
#endif

// The values a written system carries; the rest are zero.
struct System {
  const char* name = "kit";
  u8 generator = 0, gen_code = 0, render_kind = 0, sphere_count = 0, draw_list = 0;
  u8 page32 = 0;            // version 32's page byte
  s16 emit_rate = 1, on_frames = 1, off_frames = 0;
  f32 near_distance = 1.0f, far_distance = 2.0f, draw_distance = 50.0f;
  f32 speed = 1.0f, lifetime = 1.0f, reach = 0.0f;
  f32 velocity[3] = {0, 0, 0}, size[3] = {0, 0, 0};
  f32 extent[4] = {7.0f, 8.0f, 9.0f, 1.0f};
  u32 skipped_entries = 0;  // versions 23..28
  u32 copies = 0, page = 0;
  // The key tracks ({time, red, green, blue}, {time, value}) and the texture rectangle; zero
  // unless a test draws the system.
  f32 colour_keys[8][4] = {}, alpha_keys[8][2] = {}, width_keys[8][2] = {}, height_keys[8][2] = {};
  f32 tex_rect[4] = {};
};

// A placed emitter's values as a level's section holds them.
struct Placed {
  f32 position[3] = {0, 0, 0};
  u16 turns[5] = {100, 101, 102, 103, 104};  // first z, y, second z, y, x
  u32 start_frame = 3;
  u32 a = 1, b = 2;
  f32 c = 3.0f;
};

template <typename B>
inline void Zeros(B& b, u32 n) {
  for (u32 i = 0; i < n; ++i) b.Byte(0);
}

template <typename B>
inline void WriteSystem(B& b, u32 v, const System& s) {
  char name[16] = {};
  for (u32 i = 0; i < 15 && s.name[i] != 0; ++i) name[i] = s.name[i];
  b.Raw(name, 16);
  if (v == 32) {
    b.Byte(0);
    b.Byte(s.page32);
  }
  const s16 halves[7] = {s.emit_rate, 0, 0, s.on_frames, 0, s.off_frames, 0};
  for (s16 h : halves) b.U16(static_cast<u16>(h));
  b.Byte(s.generator);
  b.Byte(s.gen_code);
  b.Byte(s.render_kind);
  b.Byte(0);
  b.F32(3.0f);  // shapeA
  if (v == 5) {
    b.U32(0xAAAAAAAAu);
    b.U32(0xBBBBBBBBu);
  } else {
    b.F32(s.near_distance);
    b.F32(s.far_distance);
    if (v > 9) {
      b.F32(s.draw_distance);
      if (v >= 23 && v <= 30) b.F32(0.0f);
      if (v >= 24 && v <= 30) b.F32(0.5f);
    } else if (v == 6) {
      b.U32(0xAAAAAAAAu);
      b.U32(0xBBBBBBBBu);
    }
  }
  b.F32(s.speed);
  b.Raw(s.velocity, 12);
  if (v < 18) Zeros(b, 12);
  b.Raw(s.size, 12);
  if (v < 18) Zeros(b, 12);
  for (u32 k = 0; k < 12; ++k) b.F32(0.0f);  // position and velocity ranges
  b.F32(0.0f);                               // gravity
  b.F32(s.lifetime);
  b.U16(0);
  b.Byte(1);
  b.Byte(1);
  for (u32 k = 0; k < 5; ++k) b.F32(0.0f);
  b.Raw(s.colour_keys, 128);
  b.Raw(s.alpha_keys, 64);
  if (v >= 21) {
    b.F32(0.25f);
    b.F32(0.25f);
  }
  b.F32(0.0f);
  b.F32(s.reach);
  b.Raw(s.width_keys, 64);
  b.Raw(s.height_keys, 64);
  b.F32(0.0f);
  b.F32(0.0f);
  Zeros(b, 192);
  b.Raw(s.tex_rect, 16);
  if (v == 32) b.U32(0);
  Zeros(b, 64);
  b.Byte(s.sphere_count);
  if (v >= 17) b.Byte(s.draw_list);
  if (v == 32) {
    b.Byte(0);
    b.Byte(0);
    b.U32(0);
    b.F32(1.0f);  // drawScale
    for (u32 k = 0; k < 11; ++k) b.U32(0);
    b.U16(static_cast<u16>(s.copies));
    b.Byte(0);
    b.Byte(0);
    b.F32(0.0f);
    b.Raw(s.extent, 16);
    return;
  }
  if (v < 16) return;
  if (v >= 23 && v <= 28) {
    b.U32(s.skipped_entries);
    Zeros(b, 24 * s.skipped_entries);
  }
  b.U32(s.copies);
  b.F32(0.0f);
  if (v >= 25) {
    b.U32(5);
    b.F32(0.5f);
  }
  if (v >= 26) b.F32(0.0f);
  if (v >= 27) b.U32(s.page);
  if (v >= 28) b.F32(1.0f);
  if (v >= 30) b.Raw(s.extent, 16);
}

// A placed emitter of version v naming `name`.
template <typename B>
inline void WriteInstance(B& b, u32 v, const char* name, const Placed& p) {
  for (f32 c : p.position) b.F32(c);
  if (v >= 7) {
    for (u32 k = 0; k < 4; ++k) b.U16(p.turns[k]);
    if (v > 21) b.U16(p.turns[4]);
    if (v >= 8) b.U32(p.start_frame);
  } else {
    b.U32(0x00010200u);
    b.U32(0x00010300u);
  }
  char text[16] = {};
  for (u32 i = 0; i < 15 && name[i] != 0; ++i) text[i] = name[i];
  b.Raw(text, 16);
  if (v > 8) {
    b.U32(p.a);
    b.U32(p.b);
    b.F32(p.c);
  }
  if (v >= 12) {
    b.U16(5);
    b.U16(6);
    b.F32(7.0f);
  }
  if (v >= 13) b.F32(0.5f);
  if (v > 14) b.U16(9);
}

// A placed emitter of version v at (x, 0, 0) naming `name`.
template <typename B>
inline void WriteInstance(B& b, u32 v, const char* name, f32 x) {
  Placed p;
  p.position[0] = x;
  WriteInstance(b, v, name, p);
}

}  // namespace particle_bytes
