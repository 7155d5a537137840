// The cutscene skip table: every graph of it answers as marked, the first refusal of a site is
// reported once, and QR_CUTSCENE_SKIP_ALL lifts every refusal only when exactly "1".
#include "hle/mods/cutscene_skip.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/env_scope.h"

namespace qr::cutscene_skip {
namespace {

using qr::fixtures::EnvScope;

// Captures stderr around a single call, so the text returned belongs to that call alone, while the
// answer comes back through the pointer.
std::string Printed(uint32_t graph, uint32_t* answer) {
  ::testing::internal::CaptureStderr();
  *answer = orve_system_cutscene_skippable(graph);
  return ::testing::internal::GetCapturedStderr();
}

class CutsceneSkip : public ::testing::Test {
 protected:
  // Which sites have been reported outlives a test, so without the reset a refusal printed in one
  // test would be silent in the next.
  void SetUp() override { testing::Reset(); }
  void TearDown() override { testing::Reset(); }
  // Null leaves the variable unset, so a value from the surrounding shell cannot lift the refusals
  // expected here.
  EnvScope lifted_{"QR_CUTSCENE_SKIP_ALL", nullptr};
};

TEST_F(CutsceneSkip, EveryGraphOfTheTableAnswersAsMarked) {
  std::set<uint32_t> ids, sites;
  for (const Graph& g : Graphs()) {
    SCOPED_TRACE(g.graph);
    EXPECT_TRUE(ids.insert(g.graph).second) << "graph " << g.graph << " twice";
    sites.insert(g.site);
    // Compares addresses: the lookup must return the table's own row, not an equal one.
    EXPECT_EQ(Find(g.graph), &g);
    EXPECT_EQ(Skippable(g.graph), g.skippable);
    EXPECT_EQ(g.reason.empty(), g.skippable);
    uint32_t answer = 9;
    Printed(g.graph, &answer);
    EXPECT_EQ(answer, g.skippable ? 1u : 0u);
    // The reason must quote its own row's site: graph 6895 belongs to site 5721, so its text ends
    // "(graph 5721 was checked)".
    if (g.reason.rfind("not verified: ", 0) == 0) {
      EXPECT_EQ(g.reason, "not verified: another of its director's cutscenes or its fight (graph " +
                              std::to_string(g.site) + " was checked)");
    }
  }
  EXPECT_EQ(ids.size(), Graphs().size());
  // Graphs share sites, as 5807 and 5793 do, so this is lower than the number of rows and changes
  // when a site is added.
  EXPECT_EQ(sites.size(), 51u);
  // The sites whose refusals have their own reasons.
  const struct {
    uint32_t graph, site;
    const char* reason_start;
  } own[] = {
      {5807, 5793, "the title screen's own flyby"},
      {6759, 6765, "its end hands Zorbi to the transfer to the airship"},
      {6871, 6871, "it is the level transition"},
      {6895, 5721, "not verified: "},
      {4131, 4015, "not verified: "},
  };
  for (const auto& o : own) {
    const Graph* g = Find(o.graph);
    ASSERT_NE(g, nullptr) << o.graph;
    EXPECT_EQ(g->site, o.site);
    EXPECT_FALSE(g->skippable);
    EXPECT_EQ(g->reason.rfind(o.reason_start, 0), 0u) << g->reason;
  }
  for (const uint32_t site : {4549u, 5511u, 6799u, 6821u}) EXPECT_TRUE(Find(site)->skippable) << site;
}

TEST_F(CutsceneSkip, ARefusedSiteIsReportedOnce) {
  uint32_t answer = 1;
  const std::string first = Printed(5793, &answer);
  EXPECT_EQ(answer, 0u);
  EXPECT_EQ(first,
            "[qr.cutscene] the cutscene of site 5793 cannot be skipped: the title screen's own flyby: it plays "
            "behind the title (the game stays in its title, never in a cutscene) and play never starts it\n");
  // Graph 5807 belongs to site 5793, reported just above: the memory is kept by site, so a second
  // graph of it is refused silently.
  EXPECT_EQ(Printed(5807, &answer), "");
  EXPECT_EQ(answer, 0u);
  EXPECT_EQ(Printed(2587, &answer), "");  // site 6233, skippable
  EXPECT_EQ(answer, 1u);
  // Graph 2421 shares site 6233 with the skippable 2587. Refusal is decided by graph, and the
  // allowed call before it did not use up the site's one report.
  EXPECT_NE(Printed(2421, &answer).find("site 6233 cannot be skipped: not verified"), std::string::npos);
  EXPECT_EQ(answer, 0u);
  EXPECT_EQ(Printed(1, &answer), "");  // not in the table
  EXPECT_EQ(answer, 1u);
  EXPECT_EQ(Find(1), nullptr);
  EXPECT_EQ(Find(0x10000 + 3483), nullptr);  // ids are looked up whole, never cut to 16 bits
  EXPECT_TRUE(Skippable(0x10000 + 3497));
}

TEST_F(CutsceneSkip, OnlyExactlyOneLiftsEveryRefusal) {
  struct Case {
    const char* value;
    uint32_t answer;
  };
  for (const Case& c : {Case{"1", 1}, Case{"true", 0}, Case{"01", 0}, Case{"", 0}}) {
    SCOPED_TRACE(c.value);
    // The cases share graph 6871, so without this reset "true" would print the refusal and "01"
    // would find it already reported.
    testing::Reset();
    EnvScope lift("QR_CUTSCENE_SKIP_ALL", c.value);
    uint32_t answer = 9;
    const std::string log = Printed(6871, &answer);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(log.empty(), c.answer == 1) << log;
  }
}

}  // namespace
}  // namespace qr::cutscene_skip
