// Which of the game's in-game cutscenes may be skipped. When a cutscene's director starts, the game
// asks with the id of the director's behaviour graph; 0 makes it refuse the skip for that cutscene.
// The table names 192 graphs grouped by site (the graph heading the cutscene's director); graphs
// not in it are skippable. QR_CUTSCENE_SKIP_ALL set to exactly "1" (read at every call) lifts every
// refusal. Graph ids are looked up, never used as indices.
//
// Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qr::cutscene_skip {

struct Graph {
  uint16_t graph = 0;
  uint16_t site = 0;
  bool skippable = true;
  std::string reason;  // empty for a skippable graph
};

// The table, grouped by site, in table order.
const std::vector<Graph>& Graphs();
// The entry of `graph`, or null.
const Graph* Find(uint32_t graph);
// Whether the graph may be skipped, without logging.
bool Skippable(uint32_t graph);

namespace testing {
// Forgets which sites were reported.
void Reset();
}  // namespace testing

}  // namespace qr::cutscene_skip

namespace qr {
// orve_system_cutscene_skippable: 1 skippable, 0 not; the first refusal of each site writes its line.
uint32_t orve_system_cutscene_skippable(uint32_t graph);
}  // namespace qr
