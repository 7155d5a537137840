/*
 * Drives the probe over a small guest world and checks the printed trace, the chunk and collision
 * reports, name lookup and the sidecar text of a savestate. Most tests build a character in the
 * chunk "Hall", write fields at fixed guest offsets and compare standard error with the exact
 * lines. The tracing tests call Install on a local clock and then Sample with rising boundary
 * numbers, because the probe remembers its interval, last sample and last chunk between calls.
 * That memory is why the fixture resets the probe around each test.
 */
#include "hle/diag/probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/whole_file.h"
#include "game/guest_map.h"
#include "hle/app/run_loop.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/hle/diag/guest_world_fixture.h"

namespace qr::probe {
namespace {

using testkit::GuestWorld;

class Probe : public diagtest::WorldTest {
 protected:
  void SetUp() override {
    // The world comes first, so the reset runs with cleared guest memory already in place.
    WorldTest::SetUp();
    testing::Reset();
  }
  void TearDown() override { testing::Reset(); }
  // The played character standing in a loaded chunk "Hall" (file "levels/hall.chk").
  void BuildPlayer() {
    hall_ = w().AddChunk("Hall", 1);
    w().SetString(hall_.data + 300, "levels/hall.chk");
    // The chunk's state is stored from bit 18 of this word; the chunk report prints it as "state
    // 4".
    image().U32(hall_.data + 288, 4u << 18);
    hero_ = w().NewContext(hall_.data);
    w().SetPosition(hero_, 1, 2, 3);
    player_ = w().SetPlayer(hero_);
    w().SetGameState(12);
  }
  GuestWorld::Chunk hall_;
  uint32_t hero_ = 0, player_ = 0;
};

// Read fills the state step by step and returns false at the first thing it cannot do without, the
// played character. The clock is read earlier and therefore stays filled.
TEST_F(Probe, ReadFillsTheStateAndPrintWritesItsLine) {
  State state;
  image().U32(guest::kGlobalClock + 4, 900);
  EXPECT_FALSE(Read(&state));
  EXPECT_EQ(state.clock, 900u);  // what was read before the character stays
  BuildPlayer();
  const uint32_t controller = image().ReadU32(guest::kGameContext);
  // The lives are stored from bit 7 of this word, so 5 << 7 prints as "lives 5".
  image().U32(controller + 1280, 5u << 7);
  const uint32_t clocks = w().Alloc(16);
  image().U32(clocks + 4, 33).U32(guest::kGameClockController, clocks);
  const uint32_t place = image().ReadU32(hero_ + 8);
  // The facing is in the record that the context names at +8: x at +32 and z at +40.
  image().F32(place + 32, 0.5f).F32(place + 40, -0.5f);
  image().F32(player_ + 96, 0.25f).F32(player_ + 100, -1).F32(player_ + 104, 2);
  // One word packs four values: mode from bit 4, standing from bit 8, ground at bit 12 and dead at
  // bit 14, printed as 3, 2, 1 and 1.
  image().U32(player_ + 112, 0x3 << 4 | 0x2 << 8 | 1 << 12 | 1 << 14);
  const uint32_t body = w().Alloc(32);  // its body: the state word +20, health in bits 6-13
  // 0xFFFFC03F sets every bit outside 6 to 13, so a health read with too wide a mask would not
  // come out as 57.
  image().U32(player_ + 16, body).U32(body + 20, 0xFFFFC03Fu | 57u << 6);
  image().F32(hall_.data + 64, 10).F32(hall_.data + 68, 20).F32(hall_.data + 72, 30);
  image().F32(hall_.data + 48, 0.75f).F32(hall_.data + 56, 0.25f);
  ASSERT_TRUE(Read(&state));
  EXPECT_EQ(state.chunk, hall_.data);
  ::testing::internal::CaptureStderr();
  Print(8, state);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[probe] @8 pos (1.000 2.000 3.000) vel (0.250 -1.000 2.000) face (0.50 -0.50) mode 3 standing 2 "
            "ground 1 dead 1 cam (10.0 20.0 30.0) look (0.75 0.25) gstate 12 chunk Hall clock 900 frame_time "
            "33 lives 5 health 57\n");
  // The chunk name at +312 comes from guest memory. Its escape byte is printed as the text \x1b,
  // so the name cannot send control sequences to a terminal.
  w().SetString(hall_.data + 312, "a\x1b[2Jb");
  ASSERT_TRUE(Read(&state));
  EXPECT_NE(Printed([&] { Print(9, state); }).find(" chunk a\\x1b[2Jb clock "), std::string::npos);
  // A character in no chunk is still a readable state; the name prints as "-".
  image().U32(hero_ + 160, 0);
  ASSERT_TRUE(Read(&state));
  EXPECT_NE(Printed([&] { Print(9, state); }).find(" chunk - clock "), std::string::npos);
}

// The model line reads the character's model node (class 3 of its node table), the OGI, the
// animator's joint table with the controllers on its nodes and the newest player of the root
// joint, each record only where it lies whole in guest memory; walks are bounded (a player list
// that loops stops at 64, a controller chain at 16).
TEST_F(Probe, TheModelLineNamesTheOgiAndTheNewestPlayer) {
  BuildPlayer();
  EXPECT_EQ(Printed([&] { PrintModel(5, hero_); }), "") << "no model node: no line";
  const uint32_t node = w().Alloc(48), ogi = w().Alloc(144), animator = w().Alloc(64);
  // The node table starts at +216 with four bytes an entry, so class 3 is at +228. The node names
  // the OGI at +28.
  image().U32(hero_ + 216 + 4 * 3, node).U32(node + 28, ogi);
  // Only the low part of the id is printed: 0x8030 gives 48, which is 0x30.
  image().U32(ogi + 4, 0x8030).U8(ogi + 64, 4).U8(ogi + 69, 3).U8(ogi + 70, 0);
  EXPECT_EQ(Printed([&] { PrintModel(5, hero_); }),
            "[probe] @5 model ogi 48 joints 4 rigid 3 skin 0 animator none\n");
  // The animator: four joint-table entries, one of them empty; a root with two players, the
  // newest playing animation 0x32 (its cursor names the animation's joint information).
  const uint32_t table = w().Alloc(8), entries = w().Alloc(16), root = w().Alloc(160);
  const uint32_t list = w().Alloc(12), older = w().Alloc(48), newest = w().Alloc(48);
  const uint32_t cursor = w().Alloc(20), animation = w().Alloc(36);
  image().U32(node + 36, animator).U32(animator, 1 | 5 << 1).U32(animator + 8, root).U32(animator + 24, table);
  // Entries 0, 1 and 3 name the root and entry 2 stays null, so "nodes 3" counts filled entries,
  // although all three are the same node.
  image().U32(table, entries).U32(table + 4, 4).U32(entries, root).U32(entries + 4, root).U32(entries + 12, root);
  // The player list hangs from the root at +92 and is linked through +44; the last one reached is
  // the newest.
  image().U32(root + 92, list).U32(list + 4, older).U32(older + 44, newest);
  // The cursor points 12 bytes into the animation and the id is at +4, so the probe has to step
  // back 8 bytes to find 0x32, printed as 50.
  image().U32(newest + 4, cursor).U32(cursor, animation + 12).U32(animation + 4, 0x32);
  image().U32(newest + 20, 6000).U32(newest + 24, 1500).F32(newest + 40, 0.5f);
  const uint32_t links = w().Alloc(16);  // two controllers on the root
  // Each link is eight bytes with the address of the next one first. Two links on a root that
  // appears three times in the joint table make "listeners 6".
  image().U32(root + 88, links).U32(links, links + 8).U32(links + 4, 0x100).U32(links + 12, 0x200);
  EXPECT_EQ(Printed([&] { PrintModel(6, hero_); }),
            "[probe] @6 model ogi 48 joints 4 rigid 3 skin 0 animator yes nodes 3 slots 5 listeners 6 posed 1 "
            "players 2 anim 50 elapsed 1500 length 6000 weight 0.50\n");
  // A stop player (no cursor), a list and a controller chain that loop, and a joint table claiming
  // 2^31 entries (read to its 255th).
  image().U32(newest + 4, 0).U32(newest + 44, older).U32(table + 4, 0x80000000u).U32(links + 8, links);
  const std::string looped = Printed([&] { PrintModel(7, hero_); });
  // The walk between older and newest stops at 64, an even number of steps, and so ends on the
  // player without a cursor, whose animation prints as -1.
  EXPECT_NE(looped.find(" players 64 anim -1 "), std::string::npos) << looped;
}

// A length outside 1 to 256 gives an empty string; the text is not cut to fit.
TEST_F(Probe, RdStringTakesOneTo256Bytes) {
  const struct {
    size_t length;
    bool kept;
  } cases[] = {{0, false}, {1, true}, {256, true}, {257, false}};
  for (const auto& c : cases) {
    // A string record starts with the address of its text and then the length, as the two writes
    // further down show.
    const uint32_t at = w().Alloc(12);
    const std::string text(c.length, 'n');
    w().SetString(at, text);
    EXPECT_EQ(RdString(at), c.kept ? text : "") << c.length;
  }
  const uint32_t at = w().Alloc(12);
  // The text would end at kSize + 4, four bytes past guest memory.
  image().U32(at, uint32_t(MainMemory::kSize - 4)).U32(at + 4, 8);  // runs past guest memory
  EXPECT_EQ(RdString(at), "");
  // 0xFFFFFFF0 + 32 is 0x10 in 32 bits, so a bounds check on the wrapped end would accept this
  // text.
  image().U32(at, 0xFFFFFFF0u).U32(at + 4, 32);  // wraps past 2^32
  EXPECT_EQ(RdString(at), "");
}

// A query matches any part of a name. Plain, it takes the first match in list order; with a
// trailing "@", the match nearest to the character at (1, 2, 3). So "Crate" finds CrateA at x = 50
// and "Crate@" the one at x = 2.
TEST_F(Probe, FindInstanceFirstNearestAndEmptyNames) {
  BuildPlayer();
  const struct {
    const char* name;
    float x, z;
  } instances[] = {{"CrateA", 50, 0}, {"CrateB", 2, 3}, {"Barrel", 1.5f, 3}, {"CrateC", 2, 3}};
  for (const auto& i : instances) {
    const uint32_t node = w().AddObjectNode(hall_, i.name);
    w().SetPosition(image().ReadU32(node), i.x, 7, i.z);
  }
  const uint32_t odd = w().AddObjectNode(hall_, "x");
  // The name belongs to the object that the node names at +120. With 257 characters it is one too
  // long for RdString, so "QQQ" finds nothing, while a bare "@" still matches the instance.
  w().SetString(image().ReadU32(odd + 120) + 20, std::string(257, 'Q'));
  w().SetPosition(image().ReadU32(odd), 1, 0, 3);  // nearest of all, but its name reads as empty
  const struct {
    const char* query;
    bool found;
    float x;
  } cases[] = {{"Crate", true, 50}, {"Crate@", true, 2}, {"@", true, 1}, {"rrel", true, 1.5f},
               {"QQQ", false, 0},   {"", true, 50},     {"Nothing@", false, 0}};
  for (const auto& c : cases) {
    Instance found;
    EXPECT_EQ(FindInstance(c.query, &found), c.found) << c.query;
    EXPECT_EQ(found.found, c.found) << c.query;
    // For a query without a match this expects the 0 of a fresh Instance.
    EXPECT_EQ(found.position[0], c.x) << c.query;
  }
  Instance crate;
  ASSERT_TRUE(FindInstance("CrateB", &crate));
  EXPECT_EQ(crate.position[1], 7.0f);
}

TEST_F(Probe, TraceSamplesAtItsIntervalAndAtChunkChanges) {
  BuildPlayer();
  Settings settings;
  settings.deterministic = true;
  Clock clock(settings);
  EXPECT_EQ(Printed([&] { Install(3, "", &clock); }),
            "[probe] tracing the played character every 3 boundaries (and at every chunk change)\n");
  // The hook was appended to the clock, but the test calls Sample itself and so chooses each
  // boundary number.
  ASSERT_EQ(clock.hooks().back().name, "trace-player");
  std::vector<uint64_t> samples;
  auto run = [&](uint64_t from, uint64_t to) {
    std::string printed;
    for (uint64_t b = from; b <= to; ++b) printed += Printed([&] { Sample(b, false); });
    return printed;
  };
  // The first sample is printed whatever the interval, and its chunk counts as new because none
  // was seen before.
  const std::string first = run(1, 1);
  EXPECT_EQ(first.rfind("[probe] @1 pos ", 0), 0u);
  EXPECT_NE(first.find("[probe] @1 chunk 0x"), std::string::npos);  // the first sample is a change
  // With interval 3, boundaries 4 and 7 are due after 1. The chunk stays the same, so only
  // position lines appear.
  std::string later = run(2, 7);
  EXPECT_EQ(later.find("@2 "), std::string::npos);
  EXPECT_NE(later.find("[probe] @4 pos"), std::string::npos);
  EXPECT_NE(later.find("[probe] @7 pos"), std::string::npos);
  EXPECT_EQ(later.find("chunk 0x"), std::string::npos);
  // The same name at another address: reloaded, reported again.
  GuestWorld::Chunk again = w().AddChunk("Hall", 1);
  image().U32(hero_ + 160, again.data);
  // Chunks are compared by address and not by name, so the second "Hall" is reported although
  // boundary 8 is not due.
  EXPECT_NE(run(8, 8).find("[probe] @8 chunk 0x"), std::string::npos);
  // Into no chunk: the sample line, no report; the next samples come at the interval.
  image().U32(hero_ + 160, 0);
  const std::string out = run(9, 9);
  EXPECT_EQ(out.rfind("[probe] @9 pos ", 0), 0u);
  EXPECT_EQ(out.find("chunk 0x"), std::string::npos);
  // Counted from boundary 7, 10 would be due. It stays silent because the samples forced by the
  // chunk changes at 8 and 9 restart the interval.
  EXPECT_EQ(run(10, 11), "");
  // Without the character only SampleNow speaks.
  image().U32(guest::kPlayableCharacter, 0);
  EXPECT_EQ(run(20, 30), "");
  // SampleNow answers even without a character, and the game state is still readable then.
  EXPECT_EQ(Printed([] { SampleNow(31); }), "[probe] @31 no player character (gstate 12)\n");
}

TEST_F(Probe, IntervalOnePrintsEveryBoundary) {
  BuildPlayer();
  Settings settings;
  Clock clock(settings);
  Printed([&] { Install(1, "", &clock); });
  // The first sample also carries the chunk report, so it is taken out of the way before the loop.
  Printed([] { Sample(1, false); });
  for (uint64_t b = 2; b < 6; ++b) {
    EXPECT_EQ(Printed([&] { Sample(b, false); }).rfind("[probe] @" + std::to_string(b) + " pos", 0), 0u);
  }
}

// A link is labelled with the target's name, else its file, else "?". The report lists links in
// the order they were added, and the instance dump of the same chunk follows it.
TEST_F(Probe, ChunkReportLinksAreLabelledByNameFileOrQuestionMark) {
  BuildPlayer();
  GuestWorld::Chunk named = w().AddChunk("Yard", 2);
  GuestWorld::Chunk filed = w().AddChunk("", 3);
  w().SetString(filed.data + 300, "cave.chk");
  GuestWorld::Chunk blank = w().AddChunk("", 4);
  // The wall's address is at +144 of the link; the links added without one print no wall part.
  const uint32_t wall = image().ReadU32(w().AddChunkLink(hall_.data, named.data, 0x11, true) + 144);
  const float corners[4][3] = {{0, 0, 0}, {4, 0, 0}, {4, 8, 0}, {0, 8, 0}};
  for (int c = 0; c < 4; ++c) {
    // Corners are 16 bytes apart with three floats used. The printed centre is their mean: x = (0
    // + 4 + 4 + 0) / 4 = 2 and y = (0 + 0 + 8 + 8) / 4 = 4.
    for (int i = 0; i < 3; ++i) image().F32(wall + 16 * c + 4 * i, corners[c][i]);
  }
  // The plane follows the four corners at +64. Its -2.5 does not fit corners at z = 0, which shows
  // that the plane is read and not worked out from them.
  image().F32(wall + 64, 0).F32(wall + 68, 0).F32(wall + 72, 1).F32(wall + 76, -2.5f);
  w().AddChunkLink(hall_.data, filed.data, 0, false);
  w().AddChunkLink(hall_.data, blank.data, 0, false);
  // A link to address 0 is still listed, as "?" with a zero target.
  w().AddChunkLink(hall_.data, 0, 2, false);
  char expected[1024];
  std::snprintf(expected, sizeof expected,
                "[probe] @1 chunk 0x%08X 'Hall' (name 'levels/hall.chk', state 4) links:\n"
                "[probe]   link 0 -> Yard (flags 0x00000011, linked 0x%08X) wall centre (2.0 4.0 0.0) plane "
                "(0.00 0.00 1.00 -2.5) corners (0.0 0.0 0.0) (4.0 0.0 0.0) (4.0 8.0 0.0) (0.0 8.0 0.0)\n"
                "[probe]   link 1 -> cave.chk (flags 0x00000000, linked 0x%08X)\n"
                "[probe]   link 2 -> ? (flags 0x00000000, linked 0x%08X)\n"
                "[probe]   link 3 -> ? (flags 0x00000002, linked 0x00000000)\n"
                "[probe] @1 instances of Hall:\n",
                hall_.data, named.data, filed.data, blank.data);
  const std::string printed = Printed([] { Sample(1, false); });
  const size_t report = printed.find("[probe] @1 chunk");
  ASSERT_NE(report, std::string::npos);
  // Only the report's own length is compared, since the instance lines come after it.
  EXPECT_EQ(printed.substr(report, std::strlen(expected)), expected);
}

// A collision mesh of 3 vertices and 3 triangles; the second triangle names vertex 3 (the count).
class ProbeCollision : public Probe {
 protected:
  // The mesh record holds its counts at +12 and +16, and at +28 and +32 the ids of two blocks of
  // disc data. The ids 12 and 40 must be the ones the blocks are registered under, because the
  // record holds no addresses.
  void BuildMesh(const std::string& name) {
    BuildPlayer();
    w().SetString(hall_.data + 312, name);
    const uint32_t collision = w().Alloc(40);
    image().U32(collision + 12, 3).U32(collision + 16, 3).U32(collision + 28, 12).U32(collision + 32, 40);
    image().U32(hall_.data + 444, collision);
    // Three triangles of 8 bytes take 24 bytes, three vertices of 16 bytes take 48.
    const uint32_t triangles = w().AddDiskData(12, 24), vertices = w().AddDiskData(40, 48);
    const float v[3][3] = {{0, 0, 0}, {1.5f, 0, 0}, {0, 2.25f, -1}};
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) image().F32(vertices + 16 * i + 4 * k, v[i][k]);
    }
    // A triangle packs three 18-bit vertex numbers and, from bit 54, a 10-bit surface; 1023 is the
    // largest surface that fits.
    auto tri = [](uint64_t a, uint64_t b, uint64_t c, uint64_t s) { return a | b << 18 | c << 36 | s << 54; };
    image().U64(triangles, tri(0, 1, 2, 7)).U64(triangles + 8, tri(0, 3, 1, 1)).U64(triangles + 16, tri(2, 1, 0, 1023));
  }
  fixtures::TempDir dir_;
};

// The faces of an OBJ text, each as its three indices, read back as any OBJ reader would.
std::vector<std::vector<int>> ObjFaces(const std::string& text, int* vertices) {
  std::vector<std::vector<int>> faces;
  std::istringstream lines(text);
  std::string line;
  *vertices = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    // Extraction skips blanks and leaves the word empty on an empty line, which then counts as
    // neither a vertex nor a face.
    words >> kind;
    if (kind == "v") ++*vertices;
    if (kind != "f") continue;
    std::vector<int> face(3);
    // Only three numbers are taken, so the "# s7" after them is ignored.
    words >> face[0] >> face[1] >> face[2];
    faces.push_back(face);
  }
  return faces;
}

TEST_F(ProbeCollision, WritesTheMeshOnceAsObj) {
  BuildMesh("levels\\sub/Hall");
  Settings settings;
  Clock clock(settings);
  Printed([&] { Install(1, dir_.path(), &clock); });
  // The first sample sees a new chunk, and that change is what triggers the collision dump.
  const std::string printed = Printed([] { Sample(1, false); });
  const std::string path = dir_.path() + "/Hall.obj";
  EXPECT_NE(printed.find("[probe] collision of levels\\sub/Hall written: " + path + " (3 triangles)\n"),
            std::string::npos);
  std::string text, error;
  ASSERT_TRUE(orvo::file::ReadWhole(path, 1 << 20, &text, &error)) << error;
  // OBJ numbers vertices from 1, so triangle 0, 1, 2 becomes "f 1 2 3". The triangle naming vertex
  // 3 has no face line, yet the heading still counts all 3 triangles.
  EXPECT_EQ(text,
            "# Quillrun collision dump: levels\\sub/Hall (3 triangles, 3 vertices); faces carry the surface "
            "index as a group\n"
            "v 0.0000 0.0000 0.0000\nv 1.5000 0.0000 0.0000\nv 0.0000 2.2500 -1.0000\n"
            "f 1 2 3 # s7\nf 3 2 1 # s1023\n");
  int vertices = 0;
  const auto faces = ObjFaces(text, &vertices);
  EXPECT_EQ(vertices, 3);
  for (const auto& f : faces) {
    for (int i : f) EXPECT_TRUE(i >= 1 && i <= vertices);
  }
  // An existing file is not touched, and nothing is said.
  std::ofstream(path) << "mine\n";
  // Called directly, since another Sample would not see a new chunk and would not reach the dump.
  EXPECT_EQ(Printed([&] { DumpCollision(hall_.data, "Hall"); }), "");
  ASSERT_TRUE(orvo::file::ReadWhole(path, 1 << 20, &text, &error));
  EXPECT_EQ(text, "mine\n");
}

TEST_F(ProbeCollision, BadCountsAndIdsWriteNothing) {
  BuildMesh("../../escape");
  Settings settings;
  Clock clock(settings);
  Printed([&] { Install(1, dir_.path(), &clock); });
  const uint32_t collision = image().ReadU32(hall_.data + 444);
  const struct {
    uint32_t offset, value;
  } damages[] = {{12, 0}, {12, 400001}, {28, 5500}, {32, 5500}, {32, uint32_t(-1)}, {16, 0x10000000}};
  // One word is damaged at a time and then restored, so each refusal has a single cause and the
  // last call works on an intact record. At +16, 0x10000000 times 16 bytes is 2^32, which is 0 in
  // 32 bits and would pass a size check made there.
  for (const auto& d : damages) {
    const uint32_t kept = image().ReadU32(collision + d.offset);
    image().U32(collision + d.offset, d.value);
    EXPECT_EQ(Printed([&] { DumpCollision(hall_.data, "../../escape"); }), "") << d.offset;
    image().U32(collision + d.offset, kept);
  }
  // The name keeps only its last component: the file lands inside the folder.
  EXPECT_NE(Printed([&] { DumpCollision(hall_.data, "../../escape"); }).find(dir_.path() + "/escape.obj"),
            std::string::npos);
}

// Without a character the lines are empty and the caller's level is cleared too, so an old name
// cannot survive in it.
TEST_F(Probe, SidecarLinesFromTheProbe) {
  std::string level = "x";
  EXPECT_EQ(SidecarLines(&level), "");
  EXPECT_EQ(level, "");
  BuildPlayer();
  EXPECT_EQ(SidecarLines(&level), "level=Hall\nplace=1.000 2.000 3.000\ngame_state=12\n");
  EXPECT_EQ(level, "Hall");
  // A name from the disc cannot add a line to the sidecar.
  w().SetString(hall_.data + 312, "Ha\nll");
  EXPECT_EQ(SidecarLines(&level), "level=Ha\\nll\nplace=1.000 2.000 3.000\ngame_state=12\n");
  w().SetString(hall_.data + 312, "Hall");
  std::string extra;
  // Stands where the sidecar's file would be written and keeps the lines it is handed.
  const auto write = [&](const std::string&, uint64_t, const std::string& lines, std::string*) {
    extra = lines;
    return true;
  };
  EXPECT_EQ(Printed([&] { runner::WriteSidecar("slot1.ps2st", 40, write); }),
            "[quillrun] savestate: slot1.ps2st.meta written (Hall)\n");
  EXPECT_EQ(extra, "level=Hall\nplace=1.000 2.000 3.000\ngame_state=12\n");
  image().U32(guest::kPlayableCharacter, 0);
  EXPECT_EQ(Printed([&] { runner::WriteSidecar("slot1.ps2st", 41, write); }),
            "[quillrun] savestate: slot1.ps2st.meta written (no level loaded)\n");
  // The writer is called even without a level: the empty text has replaced the lines kept from the
  // call before.
  EXPECT_EQ(extra, "");
  // A null writer is allowed; the sidecar is reported as not written.
  EXPECT_EQ(Printed([&] { runner::WriteSidecar("slot1.ps2st", 42, nullptr); }),
            "[quillrun] savestate: slot1.ps2st.meta not written: the savestate runner is not built yet\n");
}

}  // namespace
}  // namespace qr::probe
