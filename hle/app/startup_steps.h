// The steps of quillrun's start-up (hle/app/startup.cpp runs them in order from its table), with
// the record they hand each other. Internal to hle/app: the steps live in files by what they do.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hle/app/command_line.h"
#include "hle/app/game_folder.h"
#include "hle/app/settings.h"
#include "hle/app/settings_layering.h"
#include "hle/app/startup.h"
#include "hle/module/guest_memory.h"
#include "hle/region/selection.h"

namespace qr::startup::steps {

inline constexpr const char* kTitle = "Zorbi Velkorn";

// The module instance of the run; freed at the end of the run or of a dry run.
struct Module {
  std::unique_ptr<MainMemory> memory;
  GameModule instance;
  bool made = false;
  ~Module() {
    if (made) FreeModule(instance);
  }
};


// Everything the steps of one start-up hand each other.
struct Launch {
  int argc = 0;
  char** argv = nullptr;
  const Hooks* hooks = nullptr;
  Settings settings;
  LaunchOptions options;
  bool savestates_asked = false;
  orvo::app::GameFolder::Inputs inputs;
  orvo::app::GameFolder::Resolved resolved;
  orvo::app::DiscIdentity identity{};
  bool identified = false;
  region::Selection selection;
  std::string elf_name;
  RegionRates rates;
  SettingsLayers layers;
  Module module;
  std::vector<uint8_t> elf;
};

// A step of start-up: nullopt to go on, else the process's exit status.
using Status = std::optional<int>;
inline constexpr Status kGoOn = std::nullopt;

// Restarts without address-space randomisation for `cause` ("play", "savestates", "the speedrun
// mod"); a failed restart is told with its cause and the run goes on.
void Restart(char** argv, const char* cause);

// Folders and disc (startup_disc.cpp).
Status ParseArguments(Launch& l);
Status ChooseImage(Launch& l);
Status FindFolders(Launch& l);
Status IdentifyDisc(Launch& l);

// Settings and mods (startup_settings.cpp).
Status ReadSettings(Launch& l);
Status ConfigureDisplay(Launch& l);
Status InstallBuiltinMods(Launch& l);
Status TakeModsFolder(Launch& l);

// Services, the game module and the retail image (startup_module.cpp).
Status InstallServices(Launch& l);
Status ConfigureAudio(Launch& l);
Status ArmHarness(Launch& l);
void CloseHarness(int exit_status);
Status MakeModule(Launch& l);
Status ReadExecutable(Launch& l);
Status LoadImage(Launch& l);
Status InstallTestRequests(Launch& l);
Status PatchCode(Launch& l);

// The fiber, the pads and the run (startup_run.cpp).
Status PrepareFiber(Launch& l);
Status StartPads(Launch& l);
Status StartPadLogs(Launch& l);
Status InstallRunHooks(Launch& l);
Status RunGame(Launch& l);

}  // namespace qr::startup::steps
