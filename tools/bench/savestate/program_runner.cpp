#include "tools/bench/savestate/program_runner.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "hle/app/services.h"
#include "hle/audio/audio_service.h"
#include "hle/gfx/gfx.h"
#include "hle/module/game_fiber.h"
#include "hle/movie/movie_player.h"
#include "hle/savestate/runner.h"
#include "hle/savestate/savestate.h"
#include "hle/stream/stream_service.h"

namespace qr::bench {
namespace {

// The game's instance record: the data-stack pointer, the one global the runner needs.
struct Record {
  uint32_t stack_pointer = 0x40000;
};

const QrModuleGlobal kGlobals[] = {{"__stack_pointer", offsetof(Record, stack_pointer), 0}};

wasm_rt_funcref_t g_elements[4];
wasm_rt_funcref_table_t g_table{g_elements, 4, 4};
wasm_rt_funcref_table_t* Table(void*) { return &g_table; }

QrModuleDesc Desc() {
  QrModuleDesc d{};
  d.name = "savestate benchmark";
  d.instance_size = sizeof(Record);
  d.table = Table;
  d.globals = kGlobals;
  d.global_count = 1;
  return d;
}
const QrModuleDesc kDesc = Desc();

// A game that stops at a checkpoint at every boundary.
void CheckpointEntry(GameModule*, uint32_t) {
  for (uint64_t boundary = 1;; ++boundary) game::Yield(game::kSaveState, 0, boundary);
}

void ResetAll() {
  game::ResetForTesting();
  Services::ResetForTest();
  savestate::testing::Reset();
}

}  // namespace

struct ProgramRunner::Game {
  std::vector<uint8_t> memory = std::vector<uint8_t>(32u << 20);
  GameModuleEnv env;
  Record record;
  GameModule module;
};

ProgramRunner::ProgramRunner(const std::string& key_folder) : game_(std::make_unique<Game>()) {
  ResetAll();
  gfx::ResetOptionsForTesting();
  Game& g = *game_;
  // Game memory as a game leaves it: every page written, not one value throughout.
  for (size_t i = 0; i < g.memory.size(); i += 8) {
    const uint64_t word = uint64_t(i) * 0x9E3779B97F4A7C15ull;
    std::memcpy(g.memory.data() + i, &word, 8);
  }
  g.env.memory.data = g.memory.data();
  g.env.memory.size = uint32_t(g.memory.size());
  g.env.instance = &g.module;
  g.module.desc = &kDesc;
  g.module.instance = &g.record;
  g.module.env = &g.env;
  g.module.entry = CheckpointEntry;
  std::string error;
  if (!game::Prepare(&g.module, false, &error)) return;
  // The services a run has made by its first save, each with its section: the clock, the disc's
  // files, the pads, the memory cards and the IO heap; the renderer front's switches; the audio,
  // stream and movie services.
  Services::Get().io();
  gfx::ReadOptions();
  audio::Service();
  stream::Service();
  movie::Service();
  // Made earlier in the process, before the registry was emptied, they register again.
  audio::RegisterSection();
  stream::RegisterSection();
  movie::RegisterSection();
  // As start-up does once the fiber is prepared: the services' section, then the runner's.
  Services::Get().RegisterStateSection();
  savestate_runner::Register(g.env, g.module);
  savestate_runner::SetKeyFolder(key_folder);
  game::Resume();  // to the first checkpoint
}

ProgramRunner::~ProgramRunner() {
  ResetAll();
  gfx::ResetOptionsForTesting();
}

bool ProgramRunner::Save(const std::string& path, std::string* error) {
  return savestate_runner::Save(path, 1, error);
}

void ProgramRunner::ForgetImage() {
  std::vector<uint8_t>().swap(Services::Get().savestate_runner().save_image);
}

}  // namespace qr::bench
