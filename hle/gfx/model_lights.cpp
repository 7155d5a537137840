/*
 * Reads a model's three directional lights and ambient term from guest memory and applies them on
 * the CPU. ReadModelLights copies the values out, InModelFrame turns the directions into the
 * model's frame, and LitColours combines them with a part's normals and vertex colours into packed
 * bytes. LitColours expects directions already in the frame of the normals, so the turn has to
 * come first. PrepareEnvMesh is separate from the lights: it derives environment texture
 * coordinates from the normals and the eye.
 */
#include "hle/gfx/model_lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"
#include "hle/gfx/model_parts.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

// `rows` rows of four floats at `address` through `range` (address, length -> pointer or null);
// false when 0 or not readable.
template <class Range>
bool ReadRows(Range&& range, uint32_t address, std::array<float, 4>* rows, int n) {
  if (address == 0) return false;
  const uint8_t* p = range(address, uint64_t(16) * n);
  if (p == nullptr) return false;
  std::memcpy(rows, p, size_t(16) * n);
  return true;
}

template <class Range>
std::optional<Lights> ReadLightsWith(Range&& range, uint32_t record) {
  const uint8_t* r = record != 0 ? range(record, kModelLightsBytes) : nullptr;
  if (r == nullptr) return std::nullopt;
  Lights l;
  // All three blocks must be readable; one bad pointer gives no lights at all instead of a partly
  // filled set.
  if (!ReadRows(range, orvo::bytes::Load32(r), l.direction, 3) ||
      !ReadRows(range, orvo::bytes::Load32(r + 4), l.colour, 3) ||
      !ReadRows(range, orvo::bytes::Load32(r + 8), &l.ambient, 1)) {
    return std::nullopt;
  }
  return l;
}

float Dot3(const std::array<float, 3>& n, const std::array<float, 4>& d) {
  return std::fma(n[2], d[2], std::fma(n[1], d[1], n[0] * d[0]));
}

// 0.5 times 255 is 127.5 and truncates to 127, while 2 times 200 saturates at 255. The range tests
// come before the cast, which is undefined for a float that does not fit the byte.
uint8_t Scale(float intensity, uint8_t c) {
  const float v = intensity * float(c);
  if (!(v > 0.0f)) return 0;  // negatives and NaN
  return v >= 255.0f ? 255 : uint8_t(v);
}

float Clamp01OrHalf(float v) {
  if (!std::isfinite(v)) return 0.5f;
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

std::optional<Lights> ReadModelLights(const MainMemory& memory, uint32_t record) {
  return ReadLightsWith(
      [&](uint32_t address, uint64_t length) { return memory.Pointer(address, length); }, record);
}

std::optional<Lights> ReadModelLights(uint32_t record) {
  return ReadLightsWith(
      [](uint32_t address, uint64_t length) -> const uint8_t* { return GuestRange(address, length); },
      record);
}

// Dotting a direction with each world row multiplies by the transpose, which undoes a pure
// rotation; any scale stays in the result, as nothing is normalised. With row 0 equal to (0, 1,
// 0), the direction (0, 1, 0) comes out with x = 1.
Lights InModelFrame(const Lights& lights, const float* world) {
  Lights out = lights;
  for (int k = 0; k < 3; ++k) {
    const std::array<float, 4>& d = lights.direction[k];
    for (int r = 0; r < 3; ++r) {
      const float* row = world + 4 * r;
      out.direction[k][r] = std::fma(row[2], d[2], std::fma(row[1], d[1], std::fma(row[0], d[0], 0.0f)));
    }
    out.direction[k][3] = 0.0f;
  }
  return out;
}

void LightValues(const Lights& lights, float (&dir)[3][3], float (&colour)[3][3],
                 float (&ambient)[3]) {
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) {
      dir[k][c] = lights.direction[k][c];
      colour[k][c] = lights.colour[k][c];
    }
  }
  for (int c = 0; c < 3; ++c) ambient[c] = lights.ambient[c];
}

void LitColours(const Part& part, const Lights& lights, std::vector<uint32_t>& out) {
  out.resize(size_t(part.prepared.vertex_count));
  size_t index = 0;
  for (size_t s = 0; s < part.strips.size(); ++s) {
    const title::MeshGeometry::Strip& strip = part.strips[s];
    // Separate colours and normals count only when there is one per vertex: a strip of 4 vertices
    // with 3 normals gets ambient light alone.
    const bool own = s < part.colours.size() && part.colours[s].size() == strip.size();
    const bool lit = s < part.normals.size() && part.normals[s].size() == strip.size();
    for (size_t v = 0; v < strip.size() && index < out.size(); ++v, ++index) {
      uint8_t c[4];
      if (own) {
        std::memcpy(c, &part.colours[s][v], 4);
      } else {
        std::memcpy(c, strip[v].colour, 4);
      }
      float intensity[3] = {lights.ambient[0], lights.ambient[1], lights.ambient[2]};
      if (lit) {
        float d[3];
        // A light behind the surface adds nothing instead of darkening it. A NaN passes std::max
        // in this argument order and ends as 0 in Scale.
        for (int k = 0; k < 3; ++k) d[k] = std::max(Dot3(part.normals[s][v], lights.direction[k]), 0.0f);
        for (int ch = 0; ch < 3; ++ch) {
          float i = lights.ambient[ch];
          // Ambient 0.25 plus one light of colour 0.5 at a dot product of 0.5 gives 0.5, which
          // turns a colour byte of 200 into 100.
          for (int k = 0; k < 3; ++k) i = std::fma(lights.colour[k][ch], d[k], i);
          intensity[ch] = i;
        }
      }
      const uint8_t lit_bytes[4] = {Scale(intensity[0], c[0]), Scale(intensity[1], c[1]),
                                    Scale(intensity[2], c[2]), c[3]};
      std::memcpy(&out[index], lit_bytes, 4);
    }
  }
}

bool PrepareEnvMesh(const Part& part, const float (&clip)[4][4], const float (&eye)[4],
                    ScreenCopyScratch& scratch) {
  scratch.mesh.resize(part.strips.size());
  // The strips are copied because their texture coordinates are overwritten below, while the part
  // keeps its own.
  for (size_t s = 0; s < part.strips.size(); ++s) scratch.mesh[s] = part.strips[s];
  for (size_t s = 0; s < scratch.mesh.size(); ++s) {
    title::MeshGeometry::Strip& strip = scratch.mesh[s];
    const bool normals = s < part.normals.size() && part.normals[s].size() == strip.size();
    for (size_t i = 0; i < strip.size(); ++i) {
      title::MeshGeometry::Vertex& vx = strip[i];
      vx.texture[0] = vx.texture[1] = 0.5f;
      vx.texture[2] = 1.0f;
      if (!normals) continue;
      const std::array<float, 3>& n = part.normals[s][i];
      const float v[3] = {eye[0] - vx.position[0], eye[1] - vx.position[1], eye[2] - vx.position[2]};
      const float v2 = std::fma(v[2], v[2], std::fma(v[1], v[1], v[0] * v[0]));
      const float inv = v2 > 0.0f ? 1.0f / std::sqrt(v2) : 0.0f;
      float h[3];
      // Half the sum of the normal and the unit vector to the eye. For a vertex exactly at the eye
      // `inv` is 0 and only the normal remains.
      for (int c = 0; c < 3; ++c) h[c] = std::fma(v[c], inv, n[c]) * 0.5f;
      float r[3];
      for (int c = 0; c < 3; ++c) {
        // Only the upper three rows and columns of `clip` take part, so its translation has no
        // effect on the direction.
        r[c] = std::fma(h[2], clip[2][c], std::fma(h[1], clip[1][c], h[0] * clip[0][c]));
      }
      const float r2 = std::fma(r[2], r[2], std::fma(r[1], r[1], r[0] * r[0]));
      const float rinv = r2 > 0.0f ? 1.0f / std::sqrt(r2) : 0.0f;
      // An r of (0.6, 0.8, 0) gives 0.8 and 0.1; the minus sign below flips y. A zero-length r
      // lands on the centre, 0.5 and 0.5.
      vx.texture[0] = Clamp01OrHalf(0.5f + rinv * r[0] * 0.5f);
      vx.texture[1] = Clamp01OrHalf(0.5f - rinv * r[1] * 0.5f);
    }
  }
  return title::MeshGeometry::Prepare(scratch.mesh, scratch.prepared) == title::MeshGeometry::Result::Ok;
}

}  // namespace qr::gfx
