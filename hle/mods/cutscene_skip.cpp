/*
 * Decides whether a cutscene may be skipped from its behaviour graph id, and logs each refused
 * site once. The rows in Sites are flattened by Build into one Graph per id, with the refusal text
 * already made, and Graphs keeps that list for the rest of the run. Find searches it, and
 * Skippable puts the environment override in front of the search. The entry point
 * orve_system_cutscene_skippable turns the answer into 1 or 0 and uses the Reported set, the one
 * piece of state that changes after the table is built, to hold back repeated lines.
 */
#include "hle/mods/cutscene_skip.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace qr::cutscene_skip {
namespace {

// A graph belongs in one of the two lists only: Build emits the skippable ones first and Find
// stops at the first match, so a graph in both would count as skippable. A row with refused graphs
// needs a code that Reason knows, or its log line ends without an explanation.
struct Site {
  uint16_t site;
  std::vector<uint16_t> skippable;
  std::vector<uint16_t> refused;
  char reason;  // N, T, A, L; ' ' for a site whose graphs are all skippable
};

// The sites in table order: the skippable graphs, then those that cannot be skipped.
const std::vector<Site>& Sites() {
  // The site id must also stand in one of the row's lists, because only listed ids become entries;
  // left out of both, it would not be found and would count as skippable.
  static const std::vector<Site> sites = {
    {3483, {3483, 3491, 3799}, {3497, 3795, 3927, 3963, 4769, 4771, 4817}, 'N'},
    {3503, {3503, 4807}, {3507, 3519, 3525, 3527, 3529, 3531, 3533, 3591, 3593, 3595}, 'N'},
    {3613, {3613, 6397}, {3827}, 'N'},
    {3629, {3629, 3631, 6167}, {3633, 3657, 3743, 4033, 6169}, 'N'},
    {3953, {3953, 3955, 3965}, {3957, 3989}, 'N'},
    {4015, {4015, 4017}, {4019, 4021, 4023, 4025, 4027, 4095, 4097, 4099, 4101, 4103, 4105, 4107, 4131}, 'N'},
    {4191, {4191, 4193, 4777}, {4241, 4255, 4267, 4369, 4953}, 'N'},
    {4509, {4509, 4561}, {4553, 4555, 4617, 4623, 5005}, 'N'},
    {4549, {4549, 4717}, {}, ' '},
    {5229, {5227, 5229}, {5231, 5233, 5489, 5837}, 'N'},
    {5385, {5383, 5385}, {6729}, 'N'},
    {5451, {5451, 5459}, {}, ' '},
    {5495, {5495, 5497}, {6697}, 'N'},
    {5511, {5511}, {}, ' '},
    {5549, {5549, 5551}, {6771}, 'N'},
    {5605, {5605, 5607}, {}, ' '},
    {5655, {5655, 5657}, {}, ' '},
    {5697, {5697, 5709}, {6709}, 'N'},
    {5721, {5721, 5723, 6515}, {5725, 5727, 5729, 5731, 5733, 5737, 5739, 5741, 5743, 5745, 5747, 5749, 5753, 5755, 5827, 6027, 6199, 6517, 6519, 6521, 6895}, 'N'},
    {5783, {5783, 5785}, {6813}, 'N'},
    {5793, {}, {5793, 5807}, 'T'},
    {5901, {5901, 5903}, {}, ' '},
    {5913, {5913, 5915}, {}, ' '},
    {5975, {5975, 5977}, {}, ' '},
    {6021, {6021, 6023}, {6803}, 'N'},
    {6077, {6077, 6079}, {}, ' '},
    {6093, {6093, 6095}, {6097}, 'N'},
    {6107, {6107, 6109}, {}, ' '},
    {6147, {6147, 6151}, {}, ' '},
    {6185, {6185, 6187}, {}, ' '},
    {6223, {6221, 6223}, {}, ' '},
    {6233, {2587, 6233}, {2421, 2423, 2461, 2619, 2661}, 'N'},
    {6237, {6237, 6239}, {6749}, 'N'},
    {6257, {6257, 6259}, {6779}, 'N'},
    {6309, {6309, 6311}, {}, ' '},
    {6327, {6327, 6329}, {}, ' '},
    {6347, {6347, 6353}, {}, ' '},
    {6361, {6361, 6633}, {}, ' '},
    {6365, {6365, 6367}, {}, ' '},
    {6375, {6375, 6395}, {6377}, 'N'},
    {6419, {6419, 6421}, {}, ' '},
    {6435, {6435, 6445}, {}, ' '},
    {6467, {6467, 6469}, {6705}, 'N'},
    {6527, {6527, 6529}, {}, ' '},
    {6643, {6643, 6645}, {}, ' '},
    {6669, {6669, 6671}, {}, ' '},
    {6765, {}, {6759, 6765}, 'A'},
    {6767, {6767}, {}, ' '},
    {6799, {6799}, {}, ' '},
    {6821, {6821, 6823}, {}, ' '},
    {6871, {}, {6871}, 'L'},
  };
  return sites;
}

// Only the N text uses the site: graph 3827, refused under site 3613, reads "graph 3613 was
// checked".
std::string Reason(char code, uint16_t site) {
  switch (code) {
    case 'N':
      return "not verified: another of its director's cutscenes or its fight (graph " + std::to_string(site) +
             " was checked)";
    case 'T':
      return "the title screen's own flyby: it plays behind the title (the game stays in its title, never in a "
             "cutscene) and play never starts it";
    case 'A':
      return "its end hands Zorbi to the transfer to the airship, which waits for the airship's area to be read "
             "from the disc: after a skip the game plays on for those seconds (4.7 s before the airship movie, "
             "0.7 s watched), and keeping the cutscene on through them would only wait out the disc read, which "
             "a skip cannot shorten";
    case 'L':
      return "it is the level transition: the next area is read from the disc during it (2.8 of its 4.2 s), which "
             "a skip cannot shorten";
    default:
      return "";
  }
}

std::vector<Graph> Build() {
  std::vector<Graph> graphs;
  for (const Site& s : Sites()) {
    for (uint16_t g : s.skippable) graphs.push_back({g, s.site, true, ""});
    for (uint16_t g : s.refused) graphs.push_back({g, s.site, false, Reason(s.reason, s.site)});
  }
  return graphs;
}

bool AllLifted() {
  return orvo::env::ReadNow("QR_CUTSCENE_SKIP_ALL") == "1";
}

// Keyed by site, not by graph: once 3497 has been refused, a refusal of 3795 logs nothing, as both
// belong to site 3483.
std::set<uint32_t>& Reported() {
  static std::set<uint32_t> sites;
  return sites;
}

}  // namespace

// Built on the first call and not changed afterwards, so the pointers Find hands out stay valid.
const std::vector<Graph>& Graphs() {
  static const std::vector<Graph> graphs = Build();
  return graphs;
}

// The id is compared at its full 32 bits, not narrowed to the table's 16: 69033 matches nothing,
// although its low 16 bits are 3497.
const Graph* Find(uint32_t graph) {
  for (const Graph& g : Graphs())
    if (g.graph == graph) return &g;
  return nullptr;
}

bool Skippable(uint32_t graph) {
  if (AllLifted()) return true;
  const Graph* g = Find(graph);
  return g == nullptr || g->skippable;
}

namespace testing {
void Reset() { Reported().clear(); }
}  // namespace testing

}  // namespace qr::cutscene_skip

namespace qr {

uint32_t orve_system_cutscene_skippable(uint32_t graph) {
  if (cutscene_skip::Skippable(graph)) return 1;
  // Not null here: Skippable answers false only for a graph that Find has found.
  const cutscene_skip::Graph* g = cutscene_skip::Find(graph);
  if (cutscene_skip::Reported().insert(g->site).second)
    orvo::notice::Textf("[qr.cutscene] the cutscene of site %u cannot be skipped: %s\n", unsigned(g->site),
                 g->reason.c_str());
  return 0;
}

}  // namespace qr
