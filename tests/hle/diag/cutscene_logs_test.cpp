/*
 * Builds chunks of object and trigger nodes in guest memory and compares the chunk and link lines
 * printed for them. LogChunks and LogLinks walk the same nodes but format them differently, so a
 * change to BuildHall touches the expected text of both. The other scenes are smaller and have
 * single pointers cleared or relinked. The last two tests drive LinksHook, which picks the
 * boundaries, and take LogLinks itself as the reference.
 */
#include <gtest/gtest.h>

#include <string>

#include "hle/diag/cutscenes.h"
#include "tests/hle/diag/guest_world_fixture.h"

namespace qr::cutscenes {
namespace {

using testkit::GuestWorld;

class CutsceneLogs : public diagtest::WorldTest {
 protected:
  // Hall: a lever (object id 42, behaviours 3 and 4, one trigger) and a trigger node whose three
  // targets are the lever, an empty slot and a context without a class-1 node.
  void BuildHall() {
    hall_ = w().AddChunk("Hall", 1);
    lever_ = w().AddObjectNode(hall_, "Lever");
    // A node's first word leads to its context and + 120 to its GameObject: the id 7 and the
    // position live in the context, 42, the behaviours and the triggers in the object.
    const uint32_t lever_context = image().ReadU32(lever_);
    const uint32_t object = image().ReadU32(lever_ + 120);
    image().U32(object + 4, 42).U16(lever_context + 340, 7);
    w().SetBehaviours(object, {3, 4});
    w().SetTriggers(object, {87 | 2 << 10});
    w().SetPosition(lever_context, 1, 2, 3);
    const uint32_t block = w().Alloc(4);
    image().U32(block, 77).U32(lever_ + 128, block);
    trigger_ = w().AddTriggerNode(hall_);
    w().SetPosition(image().ReadU32(trigger_), 4, 5, 6, true);
    // The 3 at bit 8 goes with the three target slots at + 228, + 232 and + 236; the whole word
    // prints as "bits" 768.
    image().U32(trigger_ + 24, 3 << 8).F32(trigger_ + 192, 0.5f).F32(trigger_ + 196, 1).F32(trigger_ + 200, 1.5f);
    image().U16(trigger_ + 386, 1).U16(trigger_ + 388, 2).U16(trigger_ + 390, 3).U16(trigger_ + 392, 4);
    // The slot at + 232 stays zero. LogChunks leaves it out and prints ? for the context without a
    // node, while LogLinks keeps all three places and prints both as empty names.
    image().U32(trigger_ + 228, lever_context).U32(trigger_ + 236, w().NewContext(hall_.data));
    const uint32_t list = w().Alloc(12);
    // The first word counts the ones after it, so this prints as [5,6].
    image().Words(list, {2, 5, 6}).U32(hall_.record + 24, list);
  }
  GuestWorld::Chunk hall_;
  uint32_t lever_ = 0, trigger_ = 0;
};

TEST_F(CutsceneLogs, ChunkLinesOfALoadedAndAnUnloadedChunk) {
  BuildHall();
  w().AddChunk("Vault", 3, false);
  EXPECT_EQ(Printed([] { LogChunks(7); }),
            "[cs.chunk] {\"b\":7,\"chunk\":\"Hall\",\"index\":1,\"loaded\":1,\"o\":[5,6],\"i\":[{\"id\":7,"
            "\"ob\":42,\"n\":\"Lever\",\"beh\":[3,4],\"trig\":[[87,2]]}],\"t\":[{\"p\":[4.00,5.00,6.00],"
            "\"m\":[1,2,3,4],\"to\":[\"Lever\",\"?\"]}]}\n"
            "[cs.chunk] {\"b\":7,\"chunk\":\"Vault\",\"index\":3,\"loaded\":0,\"o\":[],\"i\":[]}\n");
}

TEST_F(CutsceneLogs, LinkLinesSkipUnloadedChunks) {
  BuildHall();
  w().AddChunk("Vault", 3, false);
  EXPECT_EQ(Printed([] { LogLinks(7); }),
            "[cs.links] {\"b\":7,\"chunk\":\"Hall\",\"i\":[{\"n\":\"Lever\",\"p\":[1.0000,2.0000,3.0000],"
            "\"st\":77,\"ln\":[]}],\"t\":[{\"p\":[4.0000,5.0000,6.0000],\"box\":[0.5000,1.0000,1.5000],"
            "\"bits\":768,\"m\":[1,2,3,4],\"to\":[\"Lever\",\"\",\"\"]}]}\n");
}

TEST_F(CutsceneLogs, MissingRecordsPrintTheirFallbacks) {
  hall_ = w().AddChunk("Hall", 1);
  const uint32_t bare = w().AddObjectNode(hall_, "x");
  // Each missing record has its own fallback: no context gives the id 65535, no GameObject gives
  // "ob" 4294967295.
  image().U32(bare + 120, 0).U32(bare, 0);  // no GameObject, no context
  EXPECT_EQ(Printed([] { LogChunks(1); }),
            "[cs.chunk] {\"b\":1,\"chunk\":\"Hall\",\"index\":1,\"loaded\":1,\"o\":[],\"i\":[{\"id\":65535,"
            "\"ob\":4294967295,\"n\":\"\",\"beh\":[],\"trig\":[]}],\"t\":[]}\n");
  image().U32(hall_.data + 348, 0);  // loaded, but without instance lists: no link line
  EXPECT_EQ(Printed([] { LogLinks(1); }), "");
  image().U32(guest::kChunkManagerForLoading, 0);
  EXPECT_EQ(Printed([] { LogChunks(1); }), "");
}

TEST_F(CutsceneLogs, AttachmentsPrintAtMostSixteenNames) {
  hall_ = w().AddChunk("Hall", 1);
  const uint32_t lever = w().AddObjectNode(hall_, "Lever");
  const uint32_t context = image().ReadU32(lever);
  const uint32_t attachment = w().Alloc(100);
  image().U32(attachment + 24, 0xE0 | 20).U32(context + 240, attachment);
  // Slot 0 stays empty yet uses up one of the sixteen places, leaving fifteen names. Slot 16, the
  // last four of the 100 bytes, is filled too, so reading one slot too many would show as an extra
  // Lever.
  for (uint32_t k = 1; k < 17; ++k) image().U32(attachment + 32 + 4 * k, context);
  const std::string printed = Printed([] { LogLinks(2); });
  std::string names = "\"\"";
  for (int k = 1; k < 16; ++k) names += ",\"Lever\"";
  EXPECT_EQ(printed, "[cs.links] {\"b\":2,\"chunk\":\"Hall\",\"i\":[{\"n\":\"Lever\",\"p\":[0.0000,0.0000,"
                     "0.0000],\"st\":0,\"ln\":[" + names + "]}],\"t\":[]}\n");
}

// A trigger on the kind-7 list is gathered again from the static list (marked) but not from the
// placement grid; one only in the grid is gathered unmarked; an object node reached from the
// static list is gathered again, marked.
TEST_F(CutsceneLogs, StaticListAndGridGathering) {
  GuestWorld::Chunk yard = w().AddChunk("Yard", 4);
  const uint32_t statue = w().AddObjectNode(yard, "Statue");
  const uint32_t listed = w().AddTriggerNode(yard);
  // Built by hand because AddTriggerNode would also put it on the list. The context's + 244 leads
  // back to the node, and the 1 at + 24 tells its output from the listed trigger's.
  const uint32_t gridded = w().Alloc(416);
  const uint32_t gridded_context = w().NewContext(yard.data);
  image().U32(gridded, gridded_context).U32(gridded_context + 244, gridded).U32(gridded + 24, 1);
  const uint32_t listed_context = image().ReadU32(listed);
  image().U32(yard.lists, listed_context).U32(listed_context + 324, image().ReadU32(statue));
  // Room for 769 pointers, so index 768 below is the last one and shows that the walk reaches the
  // end.
  const uint32_t grid = w().Alloc(3076);
  image().U32(yard.data + 352, grid).U32(grid + 4 * 5, listed_context).U32(grid + 4 * 768, gridded_context);
  const std::string statue_json =
      "{\"n\":\"Statue\",\"p\":[0.0000,0.0000,0.0000],\"st\":0";
  const std::string trigger_json =
      "{\"p\":[0.0000,0.0000,0.0000],\"box\":[0.0000,0.0000,0.0000],\"bits\":";
  EXPECT_EQ(Printed([] { LogLinks(9); }),
            "[cs.links] {\"b\":9,\"chunk\":\"Yard\",\"i\":[" + statue_json + ",\"ln\":[]}," +
                statue_json + ",\"sl\":1,\"ln\":[]}],\"t\":[" + trigger_json +
                "0,\"m\":[0,0,0,0],\"to\":[]}," + trigger_json + "0,\"sl\":1,\"m\":[0,0,0,0],\"to\":[]}," +
                trigger_json + "1,\"m\":[0,0,0,0],\"to\":[]}]}\n");
}

TEST_F(CutsceneLogs, LinksHookAtListedBoundaries) {
  BuildHall();
  const Hook hook = LinksHook(ParseLinks("100,100"));
  EXPECT_EQ(Printed([&] { hook(99); }), "");
  const std::string at100 = Printed([&] { hook(100); });
  const std::string line = Printed([] { LogLinks(100); });
  // Two empty strings would also compare equal below, so the reference must hold text.
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(at100, line + line);
}

TEST_F(CutsceneLogs, PlayModeLogsSixtyBoundariesIntoEachPlay) {
  BuildHall();
  const Hook hook = LinksHook(ParseLinks("play"));
  std::string printed;
  for (uint64_t b = 390; b < 700; ++b) {
    // Play starts at 401, the first 12 after an 11, so the lines come at 461. The return from 15
    // to 12 at 520 is no start of play, and nothing may appear at 580.
    const uint32_t state = b < 400 ? 7 : b == 400 ? 11 : b < 500 ? 12 : b < 520 ? 15 : 12;
    w().SetGameState(state);
    printed += Printed([&] { hook(b); });
  }
  EXPECT_EQ(printed, Printed([] { LogLinks(461); }));
  // A new start of play before the due boundary moves it.
  const Hook again = LinksHook(ParseLinks("play"));
  printed.clear();
  for (uint64_t b = 1; b < 200; ++b) {
    // The start at 11 would be due at 71, but the one at 41 moves that to 101. The 12s before
    // boundary 10 follow no 11 and set nothing off.
    w().SetGameState(b == 10 || b == 40 ? 11 : 12);
    printed += Printed([&] { again(b); });
  }
  EXPECT_EQ(printed, Printed([] { LogLinks(101); }));
}

}  // namespace
}  // namespace qr::cutscenes
