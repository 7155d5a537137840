/*
 * Runs the census hook, the script-table fingerprint and the graph and runner printers on guest
 * records laid out by hand, and compares the printed text exactly. The helpers write at raw guest
 * offsets, so these and the reader's offsets must change together. A census hook remembers the
 * table it last saw and the scripts it has recorded, so a test feeds one hook rising boundaries
 * and edits the table between runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "hle/diag/cutscenes.h"
#include "tests/hle/diag/guest_world_fixture.h"

namespace qr::cutscenes {
namespace {

class CutsceneCensus : public diagtest::WorldTest {
 protected:
  // Both ends are included. The hook keeps its state between calls, so a later call must carry on
  // from where the last stopped; splitting a run just before the expected print pins its boundary.
  std::string RunHook(const Hook& hook, uint64_t from, uint64_t to) {
    std::string printed;
    for (uint64_t b = from; b <= to; ++b) printed += Printed([&] { hook(b); });
    return printed;
  }
  // A starter with id 5, priority 3 and two assigners (the second without a graph).
  uint32_t Starter(uint32_t graph) {
    const uint32_t script = w().NewHeaderScript(5, 3);
    const uint32_t word = w().Alloc(4);
    // The low half prints as the assigner's first number and the high half as its second, so with
    // graph 7 this gives [3,5,7]. The second assigner stays zero and prints [0,0,-1].
    image().U32(word, 0x00050003);
    const uint32_t first = w().Alloc(8), second = w().Alloc(8);
    image().U32(first, word).U32(first + 4, graph);
    image().U8(script + 28, 2).U32(script + 32, first).U32(script + 36, second);
    return script;
  }
  // Graph 7 "Intro": state 0 with a packet and two bodies, state 1 empty.
  uint32_t Intro() {
    const uint32_t graph = w().NewGraph(7, "Intro", 2);
    const uint32_t s0 = w().State(graph, 0), s1 = w().State(graph, 1);
    image().U32(s0, 2u << 16 | 0x8001);
    const uint32_t packet = w().Alloc(12), data = w().Alloc(32);
    // Byte 0 is the field count and byte 1 the number of floats at the start of the data. The 2 at
    // bit 3 prints as "m", the whole word as "set".
    image().U8(packet, 12).U8(packet + 1, 3).U32(packet + 4, 2 << 3 | 1 | 1 << 13 | 1u << 31);
    image().U32(packet + 8, data).F32(data, 1.5f).F32(data + 4, 2.0f).F32(data + 8, 0.25f);
    // One selector per field, right after the three floats. A small value picks a float, 255 means
    // not given and 130 takes the field from a property. Field 2 picks float 2, so "speed" is
    // 0.25; field 10 picks float 1, so "delay" is 2.
    const uint8_t selectors[12] = {0, 255, 2, 255, 255, 255, 255, 255, 255, 255, 1, 130};
    image().Bytes(data + 12, selectors, 12).U32(s0 + 4, packet);
    const uint32_t body = w().Alloc(20), condition = w().Alloc(20), next = w().Alloc(20);
    image().U32(body, 1 << 8 | 1 << 9 | 1 << 10 | 1 << 11).U32(body + 4, condition).U32(body + 8, s1);
    image().U32(condition, 33 | 1 << 16 | 5 << 17).F32(condition + 8, 0.5f).F32(condition + 12, 2);
    const uint32_t video = w().Alloc(20), other = w().Alloc(20);
    // Commands chain through + 4. 0x2FF318 prints as 3142424 in "x", and its first argument, 12,
    // appears again in "v"; the command with 0x1234 adds nothing there.
    image().U32(video, 1 << 24).U32(video + 4, other).U32(video + 8, 0x2FF318).U32(video + 12, 12);
    image().U32(other + 8, 0x1234).U32(other + 12, 1).U32(other + 16, 2);
    image().U32(body + 12, video).U32(body + 16, next);
    image().U32(next, 1 << 10).U32(next + 8, 0x1000);  // a jump target outside the graph
    image().U32(s0 + 8, body);
    return graph;
  }
};

const char kIntroLine[] =
    "[cs.graph] {\"g\":7,\"name\":\"Intro\",\"start\":0,\"s\":[{\"f\":32769,\"child\":2,\"pk\":{\"m\":2,"
    "\"sp\":1,\"tr\":1,\"ro\":0,\"st\":1,\"set\":2147491857,\"given\":\"0f 2f 10f 11p \",\"delay\":2,"
    "\"speed\":0.25},\"b\":[{\"c\":33,\"inv\":1,\"p\":5,\"t\":0.5,\"w\":2,\"j\":1,\"r\":1,\"x\":[3142424,"
    "4660],\"xa\":[[12,0],[1,2]],\"v\":[12]},{\"j\":-1,\"r\":0,\"x\":[],\"xa\":[]}]},{\"f\":0,"
    "\"child\":0,\"b\":[]}]}\n";

TEST_F(CutsceneCensus, PrintsATableThirtyBoundariesAfterItSettles) {
  const uint32_t intro = Intro();
  const Hook hook = CensusHook();
  const uint32_t starter = Starter(intro);
  const uint32_t major = w().NewMajorScript(8, intro);
  EXPECT_EQ(RunHook(hook, 1, 99), "");  // no table: nothing
  w().SetScripts({starter, 0, major});
  // Boundary 100 is the first to see the table, so it settles at 130. The 70 boundaries after that
  // must add nothing.
  EXPECT_EQ(RunHook(hook, 100, 129), "");
  EXPECT_EQ(RunHook(hook, 130, 200),
            std::string("[cs.starter] {\"st\":5,\"prio\":3,\"a\":[[3,5,7],[0,0,-1]]}\n") + kIntroLine +
                "[cs.census] b 130: 1 new graphs, 1 new starters\n");
  // Emptied and refilled with the same scripts: only the summary (and the chunk lines).
  w().SetScripts({});
  EXPECT_EQ(RunHook(hook, 201, 260), "");
  w().SetScripts({starter, 0, major});
  w().AddChunk("Vault", 3, false);
  EXPECT_EQ(RunHook(hook, 261, 300),
            "[cs.census] b 291: 0 new graphs, 0 new starters\n"
            "[cs.chunk] {\"b\":291,\"chunk\":\"Vault\",\"index\":3,\"loaded\":0,\"o\":[],\"i\":[]}\n");
}

TEST_F(CutsceneCensus, ATableChangingEveryBoundaryNeverPrints) {
  const Hook hook = CensusHook();
  const uint32_t a = w().NewHeaderScript(1, 0), b = w().NewHeaderScript(2, 0);
  std::string printed;
  // The fingerprint differs from one boundary to the next, so the wait starts over and never
  // reaches thirty.
  for (uint64_t n = 1; n < 200; ++n) {
    w().SetScripts({n % 2 ? a : b});
    printed += Printed([&] { hook(n); });
  }
  EXPECT_EQ(printed, "");
}

TEST_F(CutsceneCensus, AGraphlessMajorScriptIsRecordedButNeverPrinted) {
  const Hook hook = CensusHook();
  const uint32_t major = w().NewMajorScript(4, 0);
  w().SetScripts({major});
  EXPECT_EQ(RunHook(hook, 1, 40), "[cs.census] b 31: 0 new graphs, 0 new starters\n");
  image().U32(major + 28, w().NewGraph(4, "Late", 1));  // filled in later: same table
  const uint32_t starter = w().NewHeaderScript(6, 1);
  // The added starter changes the fingerprint, which the new graph pointer alone does not. By 71
  // the major script is already recorded, so its graph stays unprinted.
  w().SetScripts({major, starter});
  EXPECT_EQ(RunHook(hook, 41, 80),
            "[cs.starter] {\"st\":6,\"prio\":1,\"a\":[]}\n"
            "[cs.census] b 71: 0 new graphs, 1 new starters\n");
  // The same address under another id counts as a new script.
  image().U16(major + 8, 44);
  // The swap is what makes the table settle anew, at 81 + 30 = 111, because the fingerprint covers
  // the entries' addresses and places, not the id inside a script. The 4 printed is the graph's
  // own id, not the script's 44.
  w().SetScripts({starter, major});
  EXPECT_EQ(RunHook(hook, 81, 111),
            "[cs.graph] {\"g\":4,\"name\":\"Late\",\"start\":0,\"s\":[{\"f\":0,\"child\":0,\"b\":[]}]}\n"
            "[cs.census] b 111: 1 new graphs, 0 new starters\n");
}

TEST_F(CutsceneCensus, FingerprintFollowsEntriesAndTheirPlaces) {
  uint32_t count = 99;
  EXPECT_EQ(ScriptFingerprint(&count), 0u);
  EXPECT_EQ(count, 0u);
  w().SetScripts({0x500000, 0, 0x500100});
  const uint32_t one = ScriptFingerprint(&count);
  EXPECT_EQ(count, 2u);
  // An FNV-style fold over whole words, with the entry's index mixed in from bit 18 up. The empty
  // entry 1 is skipped and not counted but still takes up an index, so the last step uses 2 << 18,
  // or 0x80000.
  uint32_t expected = 0x811C9DC5u;
  expected = (expected ^ 0x500000u) * 0x01000193u;
  expected = (expected ^ (2u << 18) ^ 0x500100u) * 0x01000193u;
  EXPECT_EQ(one, expected);
  w().SetScripts({0, 0x500000, 0x500100});  // same entries, other places
  EXPECT_NE(ScriptFingerprint(&count), one);
  // An array reaching past guest memory makes the table unusable.
  const uint32_t table = image().ReadU32(guest::kScriptTable);
  // Eight bytes are left before the end of guest memory, room for two entries where the table has
  // three.
  image().U32(table + 4, uint32_t(MainMemory::kSize - 8));
  EXPECT_EQ(ScriptFingerprint(&count), 0u);
  EXPECT_EQ(count, 0u);
}

TEST_F(CutsceneCensus, PacketsGivenFieldsAndLiterals) {
  const uint32_t graph = w().NewGraph(3, "G", 1);
  const uint32_t packet = w().Alloc(12), data = w().Alloc(16);
  image().U8(packet, 3).U8(packet + 1, 1).U32(packet + 8, data).F32(data, 4.5f);
  const uint8_t selectors[3] = {0, 255, 130};
  image().Bytes(data + 4, selectors, 3).U32(w().State(graph, 0) + 4, packet);
  EXPECT_EQ(GraphJson(graph),
            "{\"g\":3,\"name\":\"G\",\"start\":0,\"s\":[{\"f\":0,\"child\":0,\"pk\":{\"m\":0,\"sp\":0,"
            "\"tr\":0,\"ro\":0,\"st\":0,\"set\":0,\"given\":\"0f 2p \"},\"b\":[]}]}");
  float value = 0;
  EXPECT_TRUE(PacketValue(packet, 0, &value));
  EXPECT_EQ(value, 4.5f);
  EXPECT_FALSE(PacketValue(packet, 1, &value));  // not given
  EXPECT_FALSE(PacketValue(packet, 2, &value));  // from a property
  EXPECT_FALSE(PacketValue(packet, 3, &value));  // past the field count
  image().U32(packet + 8, 0);
  EXPECT_FALSE(PacketValue(packet, 0, &value));
}

TEST_F(CutsceneCensus, ALoopingCommandChainStopsAt255) {
  const uint32_t graph = w().NewGraph(2, "Loop", 1);
  const uint32_t body = w().Alloc(20), command = w().Alloc(20);
  // The link at + 4 leads back to the command itself, so nothing but the cap on the walk can end
  // it.
  image().U32(command, 1 << 24).U32(command + 4, command).U32(command + 8, 9);
  image().U32(body + 12, command).U32(w().State(graph, 0) + 8, body);
  std::string x, xa;
  for (int k = 0; k < 255; ++k) {
    x += k ? ",9" : "9";
    xa += k ? ",[0,0]" : "[0,0]";
  }
  EXPECT_EQ(GraphJson(graph), "{\"g\":2,\"name\":\"Loop\",\"start\":0,\"s\":[{\"f\":0,\"child\":0,\"b\":"
                              "[{\"j\":-1,\"r\":0,\"x\":[" + x + "],\"xa\":[" + xa + "]}]}]}");
}

TEST_F(CutsceneCensus, RunnerArrays) {
  const uint32_t graph = w().NewGraph(7, "Run", 2);
  const uint32_t runner = w().Alloc(96);
  image().U32(runner + 20, 1).U8(runner + 40, 9);
  std::string expected = "[";
  for (uint32_t level = 0; level < 8; ++level) {
    const uint32_t execution = w().Alloc(32);
    image().U32(execution, graph).U32(execution + 4, w().State(graph, level % 2));
    image().U32(execution + 24, level == 3 ? 0x100 : 0).U32(runner + 44 + 4 * level, execution);
    expected += std::string(level ? "," : "") + "[7," + std::to_string(level % 2) + "," + (level == 3 ? "1" : "0") + "]";
  }
  EXPECT_EQ(RunnerJson(runner), expected + "]");  // a level count of 9 prints levels 0 to 7
  // Levels 1 and 2 are still present, so they keep their places and show -1 for what is missing; a
  // zero pointer stops the walk instead.
  image().U32(image().ReadU32(runner + 48), 0);  // level 1 without a graph
  image().U32(image().ReadU32(runner + 52) + 4, 0x1000);  // level 2 in no state of its graph
  image().U32(runner + 56, 0);  // level 3 missing: the array ends
  EXPECT_EQ(RunnerJson(runner), "[[7,0,0],[-1,-1,0],[7,-1,0]]");
  image().U32(runner + 20, 0);
  EXPECT_EQ(RunnerJson(runner), "0");
  EXPECT_EQ(RunnerJson(0), "0");
  // The eight level pointers reach to 44 + 32 = 76 bytes, more than the 64 left here.
  EXPECT_EQ(RunnerJson(uint32_t(MainMemory::kSize - 64)), "0");
}

}  // namespace
}  // namespace qr::cutscenes
