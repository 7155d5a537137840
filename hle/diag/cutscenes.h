// The cutscene tools: developer diagnostics that read the game's chunk, instance and script
// records in guest memory at frame boundaries and print one-line JSON records on standard error.
// Five environment switches install one boundary hook each (start-up, in this order):
//   QR_CUTSCENE_CENSUS  (any value)                  "cutscene census"  new starters and graphs
//   QR_CUTSCENE_STATE   period[@first[-last]]        "cutscene state"   game-flow state lines
//   QR_CUTSCENE_START   name[:message][@boundary]    "cutscene start"   gives an instance a starter
//   QR_CUTSCENE_LINKS   "play" or b1,b2,...          "cutscene links"   instances and their links
//   QR_CUTSCENE_STARTS  (any value)                  "cutscene starts"  every behaviour started
// Guest memory is distrusted throughout: a record is used only when its address is non-zero and
// its minimum size lies inside guest memory, every walk has a bound, and guest strings are made
// JSON-safe before they are printed or compared. The start hook's two words (a runner's pending
// starter and its sender) are the only guest memory these tools write. Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qr {
class Clock;
}

namespace qr::cutscenes {

// Minimum sizes of the records the tools follow.
inline constexpr uint32_t kChunkTableBytes = 8128;
inline constexpr uint32_t kChunkRecordBytes = 56;
inline constexpr uint32_t kChunkReferenceBytes = 8;
inline constexpr uint32_t kChunkDataBytes = 496;
inline constexpr uint32_t kInstanceListsBytes = 104;
inline constexpr uint32_t kContextBytes = 352;
inline constexpr uint32_t kRunnerNodeBytes = 208;  // an object node whose runners are read
inline constexpr uint32_t kNameNodeBytes = 128;    // an object node read for its name only
inline constexpr uint32_t kTriggerNodeBytes = 416;
inline constexpr uint32_t kObjectBytes = 96;
inline constexpr uint32_t kPlaceBytes = 112;
inline constexpr uint32_t kRunnerBytes = 96;
inline constexpr uint32_t kExecutionStateBytes = 32;
inline constexpr uint32_t kGraphBytes = 24;
inline constexpr uint32_t kGraphStateBytes = 16;
inline constexpr uint32_t kScriptBytes = 60;
inline constexpr uint32_t kPlayerBytes = 272;
inline constexpr uint32_t kControllerBytes = 1444;

// Walk bounds.
inline constexpr uint32_t kMaxChunks = 512;
inline constexpr uint32_t kMaxNodes = 4096;
inline constexpr uint32_t kMaxTriggerNodes = 1024;
inline constexpr uint32_t kMaxTriggers = 64;
inline constexpr uint32_t kMaxLevels = 8;  // levels 0 to 7
inline constexpr uint32_t kMaxStates = 512;

// The argument grammars of the switches.
struct StateArgs {
  uint32_t period = 60;
  uint64_t first = 0;
  uint64_t last = UINT64_MAX;
};
StateArgs ParseState(std::string_view value);
struct StartArgs {
  std::string name;
  uint32_t message = 87;
  uint64_t boundary = 0;
};
StartArgs ParseStart(std::string_view value);
struct LinksArgs {
  bool play = false;
  std::vector<uint64_t> boundaries;  // in the order given, duplicates kept
};
LinksArgs ParseLinks(std::string_view value);

// The hooks, each a function of the boundary with its own captured state (a fresh one per call).
using Hook = std::function<void(uint64_t boundary)>;
Hook CensusHook();
Hook StateHook(const StateArgs& args);
Hook StartHook(const StartArgs& args);
Hook LinksHook(const LinksArgs& args);
Hook StartsHook();

// Each parses its value, adds its hook to the clock (the services' clock when none is given) and
// prints its line (InstallStart prints none). Start-up calls each at most once.
void InstallCensus(Clock* clock = nullptr);
void InstallState(std::string_view value, Clock* clock = nullptr);
void InstallStart(std::string_view value, Clock* clock = nullptr);
void InstallLinks(std::string_view value, Clock* clock = nullptr);
void InstallStarts(Clock* clock = nullptr);
// Installs the hooks whose switches are set, in the order above.
void InstallFromEnvironment(Clock* clock = nullptr);

// The first object node of a loaded chunk whose object name is `name`, or whose name's part after
// its last "|" is `name`; 0 when none. Names are compared as the guest string rule reads them.
uint32_t FindObjectNode(const std::string& name);
// The InstanceContext of that node; 0 when none (the test requests' instance finder).
uint32_t FindInstance(const std::string& name);
// Whether the named instance runs behaviour graph `graph` at some level of either runner, and,
// when state >= 0, is in the state of that index there.
bool RunsGraph(const std::string& name, int graph, int state);

// Shared readers of guest records.
struct Position {
  float x = 0, y = 0, z = 0;
};
// The GameString at `address` (text address, length), JSON-safe: lengths 1 to 200 only, `\` and
// `"` escaped, bytes outside 32..126 as "?". Empty when it cannot be read.
std::string GuestText(uint32_t address);
// The position of an ObjectPlace (0, 0, 0 when it is absent or short).
Position PlacePosition(uint32_t place);
// The object name of an object node (its GameObject's name), empty without a GameObject.
std::string ObjectName(uint32_t node);
// The name of an InstanceContext through its class-1 node; empty when any link is missing.
std::string InstanceName(uint32_t context);
// A behaviour graph's states in order, and the index of a state in it (-1 when not there).
std::vector<uint32_t> StateList(uint32_t graph);
int32_t StateIndex(const std::vector<uint32_t>& states, uint32_t state);

// The chunk table when it is usable, else 0; its chunk records in table order (the chunk walk).
uint32_t ChunkTable();
std::vector<uint32_t> ChunkRecords(uint32_t table);
// A chunk record's ChunkData when the chunk is loaded (usable), else 0; a ChunkData's instance
// lists when usable, else 0.
uint32_t LoadedChunk(uint32_t record);
uint32_t InstanceLists(uint32_t chunk_data);
// The nodes of a per-kind list (instance lists + `offset`), each of at least `bytes`, at most `max`.
std::vector<uint32_t> ListNodes(uint32_t lists, uint32_t offset, uint32_t bytes, uint32_t max);
// The object nodes (kind 1) of a loaded chunk's instance lists, each of at least `bytes`.
std::vector<uint32_t> ObjectNodes(uint32_t lists, uint32_t bytes);

// The dumps and JSON texts.
void LogChunks(uint64_t boundary);  // the "[cs.chunk]" lines
void LogLinks(uint64_t boundary);   // the "[cs.links]" lines
std::string GraphJson(uint32_t graph);
std::string RunnerJson(uint32_t runner);
bool PacketValue(uint32_t packet, uint32_t field, float* value);
// The script table's fingerprint and its number of non-empty entries (0, 0 when unusable).
uint32_t ScriptFingerprint(uint32_t* count);
void StateLine(uint64_t boundary, uint32_t game_state);

}  // namespace qr::cutscenes
