// Model lighting: the game's three directional lights and ambient colour as a draw receives them
// (a guest `ModelLights` record of three addresses), the host `Lights` record brought into a
// model's own frame, the CPU sum of a part's lit vertex colours, and the environment-map texture
// coordinates of a part. The native mesh path sums the same 21 light values on the GPU.
//
// Threads: pure functions of their inputs and the output they are given; callers choose
// game-thread or per-thread storage. Outputs are resized, never freed, so steady lighting
// allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/ee/main_memory.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"

namespace qr::gfx {

struct Part;

// The guest `ModelLights` record: three u32 addresses (directions, colours, ambient).
inline constexpr uint32_t kModelLightsBytes = 12;

// Seven rows of four floats: three directions (fourth 0), three colours, the ambient colour. A
// colour component of 1.0 leaves a vertex colour byte unchanged; nothing is clamped before use.
struct Lights {
  std::array<float, 4> direction[3] = {};
  std::array<float, 4> colour[3] = {};
  std::array<float, 4> ambient = {};
};
static_assert(sizeof(Lights) == 112);

// The lights of the guest record at `record` as the game gives them (directions in world space,
// fourth components as read); none when the record, an address in it (0 included) or one of its
// pieces (48, 48 and 16 bytes) is not readable: the draw is then unlit.
std::optional<Lights> ReadModelLights(const MainMemory& memory, uint32_t record);
// The same over the bound guest memory.
std::optional<Lights> ReadModelLights(uint32_t record);
// The lights in the model's frame under `world` (16 floats, rows): each direction d becomes
// (R0 . d, R1 . d, R2 . d, 0) over the x, y, z of the first three rows, each dot product
// accumulated ((0 + x) + y) + z with fused multiply-adds; colours and ambient unchanged.
Lights InModelFrame(const Lights& lights, const float* world);
// The 21 values a native mesh record carries: x, y, z (or red, green, blue) of the seven rows.
void LightValues(const Lights& lights, float (&dir)[3][3], float (&colour)[3][3],
                 float (&ambient)[3]);

// One lit colour per vertex of the part (RGBA8, red in the low byte), strips in order: the
// part's own colours for a strip with exactly one per vertex, else the strip vertex colours;
// with one normal per vertex the three lights' clamped dot products add to the ambient.
void LitColours(const Part& part, const Lights& lights, std::vector<uint32_t>& out);

// A scratch mesh for passes whose texture coordinates are made per draw (screen-copy and
// environment-map passes): its strips and their prepared form.
struct ScreenCopyScratch {
  title::MeshGeometry::Mesh mesh;
  title::MeshGeometry::Prepared prepared;
};

// Copies the part's strips into `scratch`, gives them environment-map coordinates from their
// normals (seen from `eye` in the model's frame, turned by the first three rows of `clip`; strips
// without one normal per vertex get S = T = 0.5) and prepares the scratch. True when prepared.
bool PrepareEnvMesh(const Part& part, const float (&clip)[4][4], const float (&eye)[4],
                    ScreenCopyScratch& scratch);

}  // namespace qr::gfx
