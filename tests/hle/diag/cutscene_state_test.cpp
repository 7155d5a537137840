/*
 * Checks when StateHook prints a state line, what a whole line holds, and the lines StartsHook
 * prints when a runner takes up a new base graph. The timing tests reduce the output to pairs with
 * Lines, while the whole line comes from calling StateLine directly on filled guest records.
 * StartsHook compares a boundary with what it remembers of earlier ones, so the steps of its test
 * must stay in order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/guest_map.h"
#include "hle/diag/cutscenes.h"
#include "tests/hle/diag/guest_world_fixture.h"

namespace qr::cutscenes {
namespace {

using testkit::GuestWorld;

class CutsceneState : public diagtest::WorldTest {};

// The boundaries of the state lines printed, with each line's game state.
std::vector<std::pair<uint64_t, uint32_t>> Lines(const std::string& printed) {
  std::vector<std::pair<uint64_t, uint32_t>> lines;
  size_t at = 0;
  while ((at = printed.find("[cs.state] {\"b\":", at)) != std::string::npos) {
    char* end = nullptr;
    // The prefix searched for is 16 characters long, so the digits start right there; end is left
    // at the comma after them, where the next step begins.
    const uint64_t b = std::strtoull(printed.c_str() + at + 16, &end, 10);
    const uint32_t gs = uint32_t(std::strtoul(end + 6, nullptr, 10));  // past ,"gs":
    lines.emplace_back(b, gs);
    at += 16;
  }
  return lines;
}

TEST_F(CutsceneState, LinesAtChangesAndEveryPeriodWhilePlaying) {
  const Hook hook = StateHook(ParseState("0"));
  std::string printed;
  for (uint64_t b = 1; b <= 4100; ++b) {
    w().SetGameState(b < 500 ? 7 : b < 520 ? 11 : b < 4000 ? 12 : 15);
    printed += Printed([&] { hook(b); });
  }
  std::vector<std::pair<uint64_t, uint32_t>> expected = {{500, 11}};
  // The period counts from the change to 12: 520, 580 and so on to 3940. The next, 4000, is also
  // the change to 15 and prints once, as 15. That state gets no periodic line, so 4060 stays
  // silent, as does state 7 at the start.
  for (uint64_t b = 520; b < 4000; b += 60) expected.emplace_back(b, 12);
  expected.emplace_back(4000, 15);
  EXPECT_EQ(Lines(printed), expected);
}

TEST_F(CutsceneState, ARangeLimitsTheLines) {
  // The state is 12 from boundary 1, yet the period counts from 100, where the range opens. Both
  // ends of the range are included, so 130 still prints.
  const Hook hook = StateHook(ParseState("10@100-130"));
  w().SetGameState(12);
  std::string printed;
  for (uint64_t b = 1; b <= 200; ++b) printed += Printed([&] { hook(b); });
  EXPECT_EQ(Lines(printed), (std::vector<std::pair<uint64_t, uint32_t>>{{100, 12}, {110, 12}, {120, 12}, {130, 12}}));
}

TEST_F(CutsceneState, AWholeStateLine) {
  const uint32_t controller = w().SetGameState(12);
  image().U32(controller + 1280, 0x80).U32(controller + 1284, 2);
  for (uint32_t k = 0; k < 16; ++k) image().U32(controller + 1332 + 4 * k, k + 1);
  image().U32(guest::kGlobalClock + 4, 1234);
  GuestWorld::Chunk hall = w().AddChunk("Hall", 1);
  image().F32(hall.data + 64, 10).F32(hall.data + 68, 20).F32(hall.data + 72, 30);
  const uint32_t hero = w().NewContext(hall.data);
  w().SetPosition(hero, -1.5f, 0, 2.25f);
  image().U32(w().SetPlayer(hero) + 112, 0x1234);
  const uint32_t sound = w().Alloc(224), a = w().Alloc(64), b = w().Alloc(64);
  // The pointer at + 16 gives the first number of the first "music" pair and the one at + 0 the
  // second, both read as signed from + 32. The other slots stay zero and print -1.
  image().U32(a + 32, 5).U32(b + 32, uint32_t(-2)).U32(sound + 16, a).U32(sound, b);
  image().U32(guest::kSoundSystem, sound);
  const uint32_t table = w().ChunkTable();
  // Counters at zero are left out, so two of them appear, the second as a signed -1.
  image().U32(table + 4120 + 4 * 3, 9).U32(table + 4120 + 4 * 999, uint32_t(-1));
  const uint32_t lever = w().AddObjectNode(hall, "Lever");
  const uint32_t context = image().ReadU32(lever);
  // The top byte of 0x01000005 is not part of the value: "seen" prints 5.
  image().U32(context + 340, 7).U32(context + 336, 0x01000005).U32(context + 4, 0x10);
  w().SetPosition(context, 1, 2, 3);
  const uint32_t record = w().Alloc(24);
  image().U16(record + 22, 0xFFFE).U32(lever + 132, record);
  const uint32_t graph = w().NewGraph(7, "Open", 2);
  // Runner 0 prints as [[7,1,0]], graph 7 in its state 1; the absent runner 1 prints as 0.
  w().AddRunner(lever, 0, {{graph, w().State(graph, 1)}});
  const uint32_t saved = w().Alloc(36);
  for (uint32_t k = 0; k < 8; ++k) image().U32(saved + 4 + 4 * k, k + 1);
  image().U32(hall.record + 28, saved);
  w().AddChunk("Vault", 3, false);
  const std::string zeros = "[0,0,0,0,0,0,0,0]";
  EXPECT_EQ(Printed([] { StateLine(520, 12); }),
            "[cs.state] {\"b\":520,\"gs\":12,\"clock\":1234,\"counts\":128,\"play\":2,\"levels\":[1,2,3,4,"
            "5,6,7,8,9,10,11,12,13,14,15,16],\"player\":{\"p\":[-1.5000,0.0000,2.2500],\"chunk\":"
            "\"Hall\",\"state\":4660},\"camera\":[10.0000,20.0000,30.0000],\"music\":[[5,-2],[-1,-1],"
            "[-1,-1],[-1,-1]],\"counters\":{\"3\":9,\"999\":-1},\"chunks\":[{\"c\":\"Hall\",\"saved\":"
            "[1,2,3,4,5,6,7,8],\"unsaved\":" + zeros + ",\"i\":[{\"id\":7,\"a\":-2,\"seen\":5,\"n\":"
            "\"Lever\",\"p\":[1.0000,2.0000,3.0000],\"f\":16,\"r\":[[[7,1,0]],0]}]},{\"c\":\"Vault\","
            "\"saved\":" + zeros + ",\"unsaved\":" + zeros + ",\"i\":[]}]}\n");
  // Without the played character: no "player" and no "camera"; without the controller and the
  // sound system: no progress and no "music".
  image().U32(guest::kPlayableCharacter, 0).U32(guest::kGameContext, 0).U32(guest::kSoundSystem, 0);
  // Without the chunk table the counters and chunks go too, which leaves the two arguments and the
  // clock.
  image().U32(guest::kChunkManagerForLoading, 0);
  EXPECT_EQ(Printed([] { StateLine(9, 0); }), "[cs.state] {\"b\":9,\"gs\":0,\"clock\":1234}\n");
}

class CutsceneStarts : public diagtest::WorldTest {};

TEST_F(CutsceneStarts, ALineForEachNewBaseGraph) {
  GuestWorld::Chunk hall = w().AddChunk("Hall", 1);
  const uint32_t hero = w().AddObjectNode(hall, "Hero");
  const uint32_t lever = w().AddObjectNode(hall, "Lever");
  const uint32_t seven = w().NewGraph(7, "Open", 1), nine = w().NewGraph(9, "Close", 1);
  const uint32_t runner = w().AddRunner(lever, 1, {{seven, 0}});
  image().U32(runner + 32, image().ReadU32(hero));
  const uint32_t idle = w().AddRunner(hero, 0, {{nine, 0}});
  image().U32(idle + 20, 0);  // runs nothing
  const Hook hook = StartsHook();
  EXPECT_EQ(Printed([&] { hook(1); }), "[cs.starts] b 1: Hall Lever r1 runs 7 <- Hero\n");
  EXPECT_EQ(Printed([&] { hook(2); }), "");
  // Changing the graph inside the level 0 record is enough for a new line; the runner does not
  // have to stop first.
  const uint32_t level0 = image().ReadU32(runner + 44);
  image().U32(level0, nine);
  EXPECT_EQ(Printed([&] { hook(3); }), "[cs.starts] b 3: Hall Lever r1 runs 9 <- Hero\n");
  image().U32(hall.reference, 0);  // unloaded: its runners are forgotten
  EXPECT_EQ(Printed([&] { hook(4); }), "");
  image().U32(hall.reference, hall.data);
  image().U32(idle + 20, 1).U32(idle + 32, 0);  // the hero's runner starts, by no instance
  // The lever still runs 9, as at boundary 3, but prints again because the hook forgot it while
  // the chunk was unloaded. The hero comes first, as its node does in the list.
  EXPECT_EQ(Printed([&] { hook(5); }),
            "[cs.starts] b 5: Hall Hero r0 runs 9 <- -\n"
            "[cs.starts] b 5: Hall Lever r1 runs 9 <- Hero\n");
  image().U32(hero + 120, 0);  // no GameObject
  // The stop has to be seen at boundary 6, or graph 9 would not count as new at 7.
  image().U32(idle + 20, 0);
  EXPECT_EQ(Printed([&] { hook(6); }), "");
  image().U32(idle + 20, 1);
  EXPECT_EQ(Printed([&] { hook(7); }), "[cs.starts] b 7: Hall ? r0 runs 9 <- -\n");
}

}  // namespace
}  // namespace qr::cutscenes
