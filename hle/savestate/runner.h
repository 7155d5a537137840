// Whole-process savestates of the running game. The runner owns the game's own sections: the head
// ("QRHD": build, addresses, disc, guard), the 32 MiB game memory ("RAM0"), the module's globals and
// run state ("QRWA"), the game stack ("QRSK", stack_section.h) and the file's authentication code
// ("QRMC", state_key.h). Save and Load run on the main stack while the game fiber waits at a
// checkpoint. States load only into the same build loaded at the same address: the start-up
// restarts the process once without address-space randomisation so that the host addresses a
// state records are the same in the next process, and the stack section relocates what still moved.
//
// Main thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hle/module/guest_memory.h"
#include "hle/savestate/build_id.h"
#include "hle/savestate/stack_section.h"

namespace qr::savestate_runner {

// The head of a state: who wrote it and where its regions were.
struct Head {
  uint32_t build = 0;
  uint64_t boundary = 0;
  Regions regions;
  uint64_t instance = 0, env = 0;
  std::string disc;
};

// The runner's state. The service locator owns it (Services::savestate_runner).
struct State {
  GameModuleEnv* env = nullptr;
  GameModule* module = nullptr;
  Head loaded;
  std::vector<std::string> last_sections;
  // The file image of the last save, kept so that the next save writes into pages already made.
  std::vector<uint8_t> save_image;
  uint64_t loaded_boundary = 0;
  std::string key_folder;
  bool saving = false;  // the stack's census line belongs to a save's capture only
};

// The running executable's loaded image: lowest loaded address, span and load slide.
struct ImageRange {
  uint64_t start = 0, size = 0, slide = 0;
};
ImageRange Image();

// The folder that keeps the install's savestate key (start-up: the data folder). A save or load
// without one is refused.
void SetKeyFolder(const std::string& folder);
const std::string& KeyFolder();

// Remembers the module's environment and instance and registers "QRHD", "RAM0", "QRWA", "QRSK" and
// "QRMC", in that order, and the whole-file checks of a load. Called once, after the game fiber is
// prepared and before the checkpoint handler is installed.
void Register(GameModuleEnv& env, GameModule& module);
bool Registered();

// Captures every registered section and writes the state file, authenticated under the install's
// key. False with the reason; on the game fiber: "Save must run on the host fiber".
bool Save(const std::string& path, uint64_t boundary, std::string* error);
// The text sidecar path + ".meta": frame, wall_ms, build_id, composition and the sections of the
// last successful save, then `extra`. Written through a temporary and a rename.
bool WriteSidecar(const std::string& path, uint64_t boundary, const std::string& extra, std::string* error);
// Reads, authenticates and restores a state file. A file that fails its authentication or any
// whole-file check applies nothing. On the game fiber: "Load must run on the host fiber".
bool Load(const std::string& path, std::string* error);
// The boundary of the last loaded state (0 before any).
uint64_t LoadedBoundary();
// The section texts ("TAG:vN") of the last successful save, joined by ",".
std::string LastSections();

}  // namespace qr::savestate_runner
