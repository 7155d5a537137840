// The level drawn on the road: the title chunk's floor as a scenery mesh and its placed camera
// (TitleDisc::PlaceView) load with the chunk, the floor's texture and model reach the renderer,
// and a damaged piece of either never traps the game.
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/title_road.h"

namespace title_road {
namespace {

using qr::fixtures::TitleDisc;

std::string& ArchiveFile(TitleDisc* disc, const char* name) {
  for (qr::fixtures::ArchiveItem& a : disc->archive) {
    if (a.name == name) return a.bytes;
  }
  ADD_FAILURE() << "the disc has no " << name;
  return disc->archive.front().bytes;
}

std::string Words(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) out.append(reinterpret_cast<const char*>(&w), 4);
  return out;
}

// Where `pattern` starts in the title chunk's file `name` (a failure when it is not there).
size_t In(TitleDisc* disc, const char* name, const std::string& pattern) {
  const size_t at = ArchiveFile(disc, name).find(pattern);
  EXPECT_NE(at, std::string::npos) << "no such bytes in " << name;
  return at;
}
size_t InScenery(TitleDisc* disc, const std::string& pattern) {
  return In(disc, qr::fixtures::kTitleScenery, pattern);
}

void PutIn(TitleDisc* disc, const char* name, size_t at, const std::string& bytes) {
  std::string& file = ArchiveFile(disc, name);
  if (at != std::string::npos && at + bytes.size() <= file.size()) {
    file.replace(at, bytes.size(), bytes);
  }
}
void Put(TitleDisc* disc, size_t at, const std::string& bytes) {
  PutIn(disc, qr::fixtures::kTitleScenery, at, bytes);
}

// The floor's texture header from its sizes on: 2^3 texels a side, one level, PSMCT32, TCC.
const std::string kTextureSizes("\x03\x00\x03\x00\x01\x00\x00\x01", 8);
// The texture's upload rectangle (its TRXREG quadword): 8 x 8.
const std::string kUploadRectangle = Words({8, 8, 0x52, 0});
// The floor model's item: one part of 144 vertices, then the packet's size.
const std::string kModelPart = Words({1, 144});
// The scenery root's meshes block: one mesh, no LODs.
const std::string kMeshesBlock = Words({0x1613, 1});
// The floor mesh's item: the dropped word, one material, the floor's material.
const std::string kMeshMaterials = Words({0, 1, qr::fixtures::kTitleFloorMaterial});

// The placed camera's record: no look subtype, a point position subtype, group 0.
const std::string kCameraSubtypes = Words({3, 0x1C02}) + std::string(1, '\0');

}  // namespace

TEST_F(TitleRoad, TheFloorAndTheCameraLoadWithTheTitleChunk) {
  TitleDisc disc;
  disc.PlaceView();
  const Road road = Run(disc, 500, "QR_CHUNK_LOG=1");
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_EQ(Joined(road.states), "WaitingForLoader Starting WaitingForPad CheckingCard "
                                 "MallowbyLogo QuorrelLogo LoadingTitle Title");
  // The pictures' sixteen panels and the floor's checker; the floor's one part decoded.
  EXPECT_TRUE(Has(road.err, "textures 17 (failed 0)")) << road.err;
  EXPECT_TRUE(Has(road.err, "models decoded 1 (refused 0, missing 0)")) << road.err;
  EXPECT_FALSE(Has(road.err, "packet not decoded")) << road.err;
  EXPECT_FALSE(Has(road.err, "scenery:")) << road.err;
  // The placed camera's record is read whole, its point subtype made by the camera builder.
  EXPECT_FALSE(Has(road.err, "camera record:")) << road.err;
}

// One field of the floor or the camera damaged at a time, on the whole level: the run goes through
// the menus into Playing, the hero's follow camera drawing the damaged floor from Title on, and
// never traps.
TEST_F(TitleRoad, ADamagedViewNeverTrapsTheGame) {
  struct Case {
    const char* label;
    void (*damage)(TitleDisc*);
    const char* line;  // a line the run prints, or ""
  };
  const Case cases[] = {
      {"the texture's header claiming 2^15 texels a side",
       [](TitleDisc* d) {
         Put(d, InScenery(d, kTextureSizes), std::string("\x0F\x00\x0F\x00", 4));
       },
       "decode failed: texture size power out of range (psm 0 upload 0 32768x32768 levels 1)\n"},
      {"the texture's item claiming 4 GiB",
       [](TitleDisc* d) { Put(d, InScenery(d, kTextureSizes) - 8, Words({0xFFFFFFF0u})); },
       "[qr.gfx] a texture record is damaged or too big: its texels are not read\n"},
      {"the texture's upload claiming a rectangle of 2,047 x 2,047 texels",
       [](TitleDisc* d) { Put(d, InScenery(d, kUploadRectangle), Words({0x7FF, 0x7FF})); }, ""},
      {"the model's part claiming 2 GiB",
       [](TitleDisc* d) { Put(d, InScenery(d, kModelPart) + 8, Words({0x7FFFFFF0u})); },
       "[qr.gfx] a model record is damaged or too big: only its first parts are kept\n"},
      {"the packet's tag claiming more quadwords than the packet holds",
       [](TitleDisc* d) { Put(d, InScenery(d, kModelPart) + 12, Words({0x60000FFFu})); },
       "packet not decoded (tag overruns;"},
      {"the mesh claiming 2^30 materials",
       [](TitleDisc* d) { Put(d, InScenery(d, kMeshMaterials) + 4, Words({0x40000000u})); },
       "[qr.gfx] a rigid-model record is damaged or too big: it is read no further\n"},
      {"the scenery's meshes block claiming 65,535 meshes",
       [](TitleDisc* d) { Put(d, InScenery(d, kMeshesBlock) + 4, std::string("\xFF\xFF", 2)); },
       "[quillrun] scenery: a meshes block runs past its section; the rest is not read\n"},
      {"the camera's position subtype claiming a record longer than its item (a zone's)",
       [](TitleDisc* d) {
         const char* rm2 = qr::fixtures::kTitleResources;
         PutIn(d, rm2, In(d, rm2, kCameraSubtypes) + 4, Words({0x1C0F}));
       },
       "[quillrun] camera record: position subtype 0x1C0F unknown or cut short; camera refused\n"},
      {"the scenery file cut inside its graphics",
       [](TitleDisc* d) {
         ArchiveFile(d, qr::fixtures::kTitleScenery).resize(InScenery(d, kModelPart) + 64);
       },
       ""},
  };
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Job job{TitleDisc{}, 960, "", "--autopilot '" + (dir_ / "plan.txt") + "'"};
    job.disc.PlaceLevel();
    c.damage(&job.disc);
    jobs.push_back(std::move(job));
  }
  const std::vector<Road> roads = RunEach(jobs);
  for (size_t i = 0; i < roads.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    ExpectRanOn(roads[i], "Playing", cases[i].line);
  }
}

}  // namespace title_road
