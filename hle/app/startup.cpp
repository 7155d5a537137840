#include "hle/app/startup.h"

#include <sys/personality.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "engine/base/whole_file.h"
#include "engine/platform/host.h"
#include "hle/app/command_line.h"
#include "hle/app/diag_hooks.h"
#include "hle/app/disc_choice.h"
#include "hle/app/game_folder.h"
#include "hle/app/harness_keys.h"
#include "hle/app/run_loop.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/app/settings_layering.h"
#include "hle/audio/audio_service.h"
#include "hle/clock/clock.h"
#include "hle/diag/autopilot.h"
#include "hle/diag/cutscenes.h"
#include "hle/diag/harness.h"
#include "hle/diag/probe.h"
#include "hle/diag/prof.h"
#include "hle/diag/test_requests.h"
#include "hle/disc/disc.h"
#include "hle/disc/link_ahead.h"
#include "hle/display/display.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/present_phases.h"
#include "hle/input/input.h"
#include "hle/language/table.h"
#include "hle/load/load_accounting.h"
#include "hle/math/macro_diag.h"
#include "hle/mods/folders.h"
#include "hle/mods/order.h"
#include "hle/mods/registry.h"
#include "hle/mods/tweaks.h"
#include "hle/module/game_fiber.h"
#include "hle/module/guest_memory.h"
#include "hle/padlog/padlog.h"
#include "hle/pads/pads.h"
#include "hle/region/disc_log.h"
#include "hle/region/selection.h"
#include "hle/retail/retail_image.h"
#include "hle/retail/vtable_patch.h"
#include "hle/savestate/build_id.h"
#include "hle/savestate/keys.h"
#include "hle/savestate/runner.h"
#include "hle/savestate/savestate.h"
#include "hle/texts/texts.h"

namespace qr::startup {
namespace {

constexpr const char* kTitle = "Zorbi Velkorn";

bool SomethingAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool Has(const std::vector<std::string>& list, const char* id) {
  for (const std::string& s : list) {
    if (s == id) return true;
  }
  return false;
}

// The restart, with its failure line.
void Restart(char** argv) {
  std::string message;
  if (!EnsureNoAslr(argv, &message)) orvo::notice::Textf("[quillrun] savestate: %s\n", message.c_str());
}

// The module instance of the run; freed at the end of the run or of a dry run.
struct Module {
  std::unique_ptr<MainMemory> memory;
  GameModule instance;
  bool made = false;
  ~Module() {
    if (made) FreeModule(instance);
  }
};

// Once, at the first boundary from `at` on: a window close, which the next pad sampling takes.
void AddCloseAt(Clock& clock, uint64_t at) {
  auto posted = std::make_shared<bool>(false);
  clock.AddBoundaryHook("close-at", [at, posted](uint64_t boundary) {
    if (*posted || boundary < at) return;
    *posted = true;
    const bool queued = input::RequestWindowClose();
    orvo::notice::Textf("[quillrun] --close-at %llu: window close posted (%s)\n",
                 (unsigned long long)boundary, queued ? "SDL_QUIT queued" : "no SDL event queue");
  });
}

}  // namespace

bool EnsureNoAslr(char** argv, std::string* message) {
  const int current = ::personality(0xffffffff);
  if (current != -1 && (current & ADDR_NO_RANDOMIZE)) return true;
  if (std::getenv("QR_NO_RESPAWN") != nullptr) return true;
  std::string error;
  const std::string self = orvo::host::ExecutableImagePath(&error);
  if (current == -1 || ::personality(uint32_t(current) | ADDR_NO_RANDOMIZE) == -1) {
    if (message) *message = std::string("cannot switch address-space randomisation off: ") + std::strerror(errno);
    return false;
  }
  ::setenv("QR_NO_RESPAWN", "1", 1);
  std::fflush(nullptr);
  orvo::host::ExecReplaceProcess(self.c_str(), argv);
  // Still here: the restart failed; put the personality back and play on.
  const int saved = errno;
  ::personality(uint32_t(current));
  if (message) *message = std::string("cannot restart without address-space randomisation: ") + std::strerror(saved);
  return false;
}

void SetGameRounding() {
  const char* value = std::getenv("QR_EE_ROUNDING");
  if (value != nullptr && value[0] == '0') {
    orvo::notice::Text("[quillrun] fpu: the host's round-to-nearest on the game thread (QR_EE_ROUNDING=0)\n");
    return;
  }
  if (std::fesetround(FE_TOWARDZERO) != 0) {
    orvo::notice::Text("[quillrun] fesetround(FE_TOWARDZERO) refused\n");
    return;
  }
  std::fputs(
      "[quillrun] fpu: rounding toward zero on the game thread (the EE's mode; QR_EE_ROUNDING=0 opts "
      "out)\n",
      stderr);
}

bool ReadHostExecutable(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // The retail executable is about 3 MB; anything far larger is not one.
  constexpr uint64_t kMaxBytes = 64 << 20;
  orvo::file::ReadFault fault;
  if (orvo::file::ReadWhole(path, kMaxBytes, bytes, error, &fault)) return true;
  if (fault == orvo::file::ReadFault::kMissing || fault == orvo::file::ReadFault::kCannotOpen)
    *error = "cannot read " + path;
  return false;
}

namespace {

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
constexpr Status kGoOn = std::nullopt;

// Defaults (the memory cards start in the data folder), then the command line; --inject-key values
// go to the input at once.
Status ParseArguments(Launch& l) {
  const std::string data_dir = DataDirectory();
  if (!data_dir.empty()) l.settings.mc_dir = data_dir + "/memcards";
  const ParseOutcome parsed = ParseCommandLine(l.argc, l.argv, &l.settings, &l.options,
                                               &input::InjectKey);
  if (parsed.status != 0) {
    orvo::notice::Text(parsed.output);
    return parsed.status;
  }
  orvo::notice::SetVerbose(l.options.verbose);
  if (!l.settings.deterministic) Restart(l.argv);
  return kGoOn;
}

// The disc image: --iso, else the remembered one, else the chooser.
Status ChooseImage(Launch& l) {
  LaunchOptions& o = l.options;
  if (o.image_path.empty() && o.elf_path.empty()) {
    const std::string remembered = DiscImageBesideExecutable();
    if (!remembered.empty() && SomethingAt(remembered)) {
      o.image_path = remembered;
    } else if (const std::string chosen = ChooseDiscImage(); !chosen.empty()) {
      o.image_path = chosen;
      if (!RememberDiscImage(chosen)) {
        orvo::notice::Text(
            "[quillrun] the game's folder is read-only: the disc image is asked for again next "
            "start\n");
      }
    }
    if (o.image_path.empty()) {
      ShowError(kTitle,
                "No disc image was chosen. Start the game again and choose your disc image (the "
                "European SLES-50000 or the North American SLUS-20000), or start it with --iso "
                "<image>.");
      Usage();
      return kExitUsage;
    }
  }
  l.savestates_asked = !o.save_requests.empty() || !o.load_state.empty();
  if (l.savestates_asked) Restart(l.argv);
  l.settings.iso_path = o.image_path;
  l.settings.verbose = o.verbose;
  return kGoOn;
}

Status FindFolders(Launch& l) {
  l.resolved = LocateFolders(l.options.settings_file, l.options.mc_dir, l.options.mods_dir, &l.inputs);
  return kGoOn;
}

// Identification, then the region's selection and the disc's preparation.
Status IdentifyDisc(Launch& l) {
  const LaunchOptions& o = l.options;
  if (!o.image_path.empty())
    l.identified = disc::LogIdentity(o.image_path, &l.identity, disc::VerifyRequested(o.verify_disc));
  l.selection = region::Select(l.identity, l.identified, o.region_map, l.resolved.settings_dir);
  orvo::notice::Textf("[quillrun] %s\n", region::Describe(l.selection).c_str());
  mods::SetDiscRegion(l.identified ? orvo::app::RegionName(l.identity.region) : "");
  const std::string prepared = region::PrepareDisc(l.selection);
  if (!prepared.empty()) orvo::notice::Textf("[quillrun] %s\n", prepared.c_str());
  if (l.selection.refused) {
    ShowError(kTitle, l.selection.refusal);
    return kExitDisc;
  }
  l.elf_name = o.elf_name;
  if (l.identified && !o.elf_name_given && !l.selection.executable.empty())
    l.elf_name = l.selection.executable;
  l.rates.allows_50 = l.selection.offers_50hz;
  l.rates.default_hz = l.selection.hz;
  if (!o.hz_given) l.settings.hz = l.rates.default_hz;
  if (o.mc_dir.empty()) l.settings.mc_dir = l.resolved.memcards_dir;
  return kGoOn;
}

// The ids of the registered mods, in registration order.
std::vector<std::string> RegisteredMods() {
  std::vector<std::string> ids;
  for (uint32_t i = 0; i < mods::Count(); ++i) ids.push_back(mods::At(i)->id);
  return ids;
}

// The settings file: first reading (over the built-in mods, registered first), second reading,
// disc speed; then the settings are published.
Status ReadSettings(Launch& l) {
  Settings& settings = l.settings;
  const LaunchOptions& o = l.options;
  mods::RegisterBuiltins();
  const int status = ReadSettingsFirst(&settings, o, l.rates, l.resolved, RegisteredMods(), &l.layers);
  if (status != 0) return status;
  if ((Has(o.mods, "speedrun") || Has(l.layers.builtin_mods_on, "speedrun")) && !l.savestates_asked)
    Restart(l.argv);
  ReadSettingsSecond(&settings, o, &l.resolved, l.inputs, &l.layers);
  orvo::notice::Textf("[quillrun] %s\n", orvo::app::GameFolder::Describe(l.resolved).c_str());
  const region::Selection& selection = l.selection;
  if (selection.entry != nullptr && !selection.native && !settings.mc_dir.empty()) {
    settings.mc_dir += "-" + selection.entry->serial;
    orvo::notice::Textf("[quillrun] saves: %s keeps its own memory card: %s\n",
                 selection.entry->disc_words.c_str(), settings.mc_dir.c_str());
  }
  route_steps::Configure(l.layers.route_steps_reached);
  SettleDiscSpeed(&settings, o, l.layers);
  settings.shadows_on_crates = l.layers.display.shadows_on_crates;
  settings.texture_filter = l.layers.display.texture_filter;
  SetSettings(settings);
  orvo::notice::Textf(
               "[quillrun] rules: slide steering %s, explosions %s an invincible character (the "
               "speedrun mod: retail's)\n",
               settings.slide_steering_fixed ? "fixed" : "retail",
               settings.invincible_to_explosions ? "spare" : "hurt");
  return kGoOn;
}

// The display settings of the settings file and the command line go to the display once the
// settings are published (the renderer front reads its switches from them on first use); then
// the display's on-screen text providers.
Status ConfigureDisplay(Launch& l) {
  const DisplayValues& d = l.layers.display;
  display::Settings s;
  s.aspect = d.aspect;
  s.fit = d.fit_mode;
  s.scale = d.scale;
  s.texture_filter = d.texture_filter;
  s.vsync = d.vsync;
  s.window_mode = d.fullscreen;
  s.offset_x = d.custom_offset_x;
  s.offset_y = d.custom_offset_y;
  s.fps_counter = d.fps_counter;
  s.frame_rate = d.frame_rate;
  s.interpolation = d.interp;
  s.shadows_on_crates = d.shadows_on_crates;
  s.game_rate = d.game_rate;
  s.run_rate = d.running_rate;
  display::Configure(s);
  texts::InstallFpsCounter();
  return kGoOn;
}

// The built-in mods and their boundary hook "mods", the clock's first (made here from the
// published settings).
Status InstallBuiltinMods(Launch&) {
  mods::InstallBuiltins();
  return kGoOn;
}

// --mod: each id switches its mod on for this run only; a language pack's id is told apart, any
// other id ends start-up.
Status SwitchCommandLineMods(const LaunchOptions& o) {
  const std::vector<mods::Info> packs = mods::LanguagePacks();
  for (const std::string& id : o.mods) {
    const std::string shown = orvo::text::EscapeControls(id);
    const int32_t index = mods::IndexOf(id);
    if (index >= 0) {
      mods::SetEnabled(uint32_t(index), true, false);
      continue;
    }
    const bool pack = std::any_of(packs.begin(), packs.end(), [&](const mods::Info& p) { return p.id == id; });
    if (pack) {
      orvo::notice::Textf(
                   "[quillrun] --mod %s: %s is a language pack, not a mod: it is offered as a text "
                   "language (GAME OPTIONS > TEXT LANGUAGE, --text-language %s) -- nothing to "
                   "switch on\n",
                   shown.c_str(), shown.c_str(), shown.c_str());
      continue;
    }
    orvo::notice::Textf("[quillrun] --mod %s: no built-in mod and no mods folder mod of that id (%s)\n",
                 shown.c_str(), mods::Describe().c_str());
    return kExitUsage;
  }
  return kGoOn;
}

// The mods folder, the mod order, the mods the settings switch on, then --mod; the two state lines.
Status TakeModsFolder(Launch& l) {
  const SettingsLayers& layers = l.layers;
  mods::ScanFolder(l.resolved.mods_dir);
  mods::SetOrder(layers.mods_order);
  std::vector<std::string> on = layers.builtin_mods_on;
  on.insert(on.end(), layers.file_mods_on.begin(), layers.file_mods_on.end());
  mods::Configure(on);
  const std::vector<mods::Info> packs = mods::LanguagePacks();
  for (const std::string& id : layers.file_mods_on) {
    if (std::none_of(packs.begin(), packs.end(), [&](const mods::Info& p) { return p.id == id; })) continue;
    orvo::notice::Textf(
                 "[quillrun] mods: mods.%s.enabled ignored: %s is a language pack, not a mod (a text "
                 "language of the game's options)\n",
                 id.c_str(), id.c_str());
  }
  if (const Status status = SwitchCommandLineMods(l.options)) return status;
  orvo::notice::Textf("[quillrun] %s\n", mods::Describe().c_str());
  orvo::notice::Textf("[quillrun] %s\n", mods::DescribeFolders().c_str());
  return kGoOn;
}

// Start-up's boundary hooks of the disc services (link-ahead, then the load accounting), then the
// probes and the cutscene tools that their options and switches ask for.
Status InstallServices(Launch& l) {
  Services::Get().clock();
  // States live under the data folder, which also keeps the install's savestate key.
  savestate_runner::SetKeyFolder(l.inputs.data_dir);
  savestate_keys::Install(l.inputs.data_dir, l.layers.save_slot);
  link_ahead::Install();
  loading::Install();
  probe::InstallTraces(l.options.trace_player, l.options.dump_collision, l.options.trace_bodies);
  cutscenes::InstallFromEnvironment();
  return kGoOn;
}

// The audio service, configured before anything opens its device: off under --no-audio.
Status ConfigureAudio(Launch& l) {
  audio::Configure(!l.options.audio_off);
  return kGoOn;
}

// --harness-out: the harness armed on its folder before the game module exists, with start-up's
// keys of the run.
Status ArmHarness(Launch& l) {
  const std::string& dir = l.options.harness_out;
  if (dir.empty()) return kGoOn;
  std::string error;
  if (!harness::Arm(dir, savestate_runner::BuildIdText(), &error)) {
    orvo::notice::Textf("[quillrun] --harness-out: %s\n", error.c_str());
    return kExitUsage;
  }
  HarnessStart start;
  start.options = &l.options;
  start.elf_name = l.elf_name;
  for (int i = 1; i < l.argc; ++i) {
    const std::string arg = l.argv[i];
    if (arg == "--text-language" || arg == "--speech-language") start.rows_asked = true;
  }
  SetStartKeys(start);
  orvo::notice::Textf("[quillrun] harness leg: %s\n", dir.c_str());
  return kGoOn;
}

// The end of a harness run, before the game module is freed: the closing keys and the harness's
// own end.
void CloseHarness(int exit_status) {
  if (!harness::Armed()) return;
  SetClosingKeys(exit_status);
  harness::Finalize();
}

// The game module over a fresh MainMemory, and its line.
Status MakeModule(Launch& l) {
  Module& module = l.module;
  module.memory = std::make_unique<MainMemory>();
  GameModuleEnv& env = Env();
  BindMainMemory(env, *module.memory);
  if (l.hooks->module == nullptr) {
    orvo::notice::Text("[quillrun] module: no game module is linked into this program\n");
    return kExitModule;
  }
  InstantiateModule(*l.hooks->module, env, module.instance);
  module.made = true;
  uint32_t heap_base = 0, data_end = 0, retail_image = 0, function_count = 0, count_address = 0;
  module.instance.Global("__heap_base", &heap_base);
  module.instance.Global("__data_end", &data_end);
  module.instance.Global("qr_retail_image", &retail_image);
  if (module.instance.Global("qr_retail_function_count", &count_address)) {
    if (const uint8_t* p = GuestRange(count_address, 4)) function_count = orvo::bytes::Load32(p);
  }
  orvo::notice::Textf(
               "[quillrun] module: memory %u MB bound to MainMemory, heap base 0x%08X, data end "
               "0x%08X, retail image at 0x%08X, %u retail functions in the table\n",
               unsigned(MainMemory::kSize >> 20), heap_base, data_end, retail_image, function_count);
  return kGoOn;
}

// The retail executable's bytes, from the disc or from the --elf host file.
Status ReadExecutable(Launch& l) {
  std::string reason;
  if (l.options.image_path.empty()) {
    if (ReadHostExecutable(l.options.elf_path, &l.elf, &reason)) return kGoOn;
    orvo::notice::Textf("[quillrun] %s\n", reason.c_str());
    return kExitDisc;
  }
  Disc& disc = Services::Get().disc();
  if (!disc.Initialise()) reason = disc.error();
  else if (ReadElfFromDisc(disc.volume(), l.elf_name, l.elf, &reason)) return kGoOn;
  ShowError(kTitle, reason +
                        " -- a disc image of the game is needed (the European SLES-50000 or the "
                        "North American SLUS-20000).");
  return kExitDisc;
}

// The game's own VU0 macro routines, for the transform diagnostics when they are switched on.
void HandOverMacroWords(const std::vector<uint8_t>& elf) {
  if (!math::MacroDiagRequested()) return;
  std::vector<uint32_t> transform, rotate;
  if (!ReadRetailWords(elf, math::kTransformWordsAt, math::kTransformWords, transform) ||
      !ReadRetailWords(elf, math::kRotateWordsAt, math::kRotateWords, rotate)) {
    orvo::notice::Text("[qr.math] the retail VU0 functions are not available (the PAL executable's words at 0x18EC48 / "
               "0x18EC80)\n");
    return;
  }
  math::SetRetailMacroWords(transform.data(), transform.size(), rotate.data(), rotate.size());
}

// The retail data image, through the region's map when the release is not the native one.
Status LoadImage(Launch& l) {
  const RetailImage image;
  region::ImageLayout layout;
  layout.data_start = image.data_start;
  layout.zero_fill_end = image.zero_fill_end;
  layout.file_backed_end = image.file_part_end;
  GameModuleEnv& env = Env();
  const region::NativeLoad native = [&](const std::vector<uint8_t>& bytes, std::string* why) {
    return LoadRetailImage(env, bytes, image, why);
  };
  std::string error;
  MainMemory& memory = *l.module.memory;
  if (region::LoadImage(memory.begin(), memory.size(), l.elf, l.selection, layout, native, &error)) {
    HandOverMacroWords(l.elf);
    // The language table reads the executable's slot table, which is in memory from here on.
    orvo::notice::Textf("[quillrun] %s\n", language::Describe().c_str());
    return kGoOn;
  }
  orvo::notice::Textf("[quillrun] retail image: %s\n", error.c_str());
  if (!l.selection.native) ShowError(kTitle, error);
  return kExitImage;
}

// The test requests' instance finder, and QR_TEST_ACTIONS once the game module is loaded (before
// any state is loaded into it); a bad list ends start-up.
Status InstallTestRequests(Launch&) {
  test_requests::SetFinder(cutscenes::FindInstance);
  const std::optional<std::string> actions = orvo::env::Text("QR_TEST_ACTIONS");
  if (!actions) return kGoOn;
  std::string error;
  if (test_requests::InstallFromSpec(*actions, &error)) return kGoOn;
  orvo::notice::Textf("[quillrun] %s\n", orvo::text::EscapeControls(error).c_str());
  return kExitUsage;
}

// Stored retail function addresses become function-table indices; vtable slots whose methods have
// another signature than their call sites get thunks; the module's class tables are installed. A dry
// run ends here.
Status PatchCode(Launch& l) {
  GameModuleEnv& env = Env();
  const CodePointerReport patched = PatchRetailCodePointers(env, KnownFunctionStarts());
  orvo::notice::Text(RetailImageLine(l.elf.size(), patched).c_str());
  if (l.options.verbose) orvo::notice::Text(UnportedLines(patched).c_str());
  orvo::notice::Text(VtableThunkLines(PatchVtableThunks(env, l.options.verbose)).c_str());
  // Ports that carry a name but no retail address go into their class tables by the module's own
  // declarations (the code-pointer patch cannot place them).
  InstallClassTables(l.module.instance);
  if (!l.options.dry_run) return kGoOn;
  orvo::notice::Text("[quillrun] --dry-run: not entering the game\n");
  return kExitOk;
}

void WriteFiberLines(Launch& l) {
  Module& module = l.module;
  if (l.options.verbose || l.savestates_asked) {
    const game::GameFiber& fiber = game::Get();
    orvo::host::ExecutableImage self;
    orvo::host::ExecutableImageRange(&self);
    orvo::notice::Textf(
                 "[quillrun] fiber: game stack %p (%zu MB, %s), image 0x%llx+0x%llx (slide 0x%llx), "
                 "memory %p, instance %p\n",
                 fiber.stack_base, size_t(fiber.stack_size >> 20),
                 fiber.at_wanted_address ? "at the fixed address" : "NOT at the fixed address",
                 (unsigned long long)self.start, (unsigned long long)self.size,
                 (unsigned long long)self.slide, static_cast<void*>(module.memory->begin()),
                 static_cast<void*>(&module.instance));
  }
  if (!l.options.verbose) return;
  uint32_t table_entries = 0;
  void* table_data = nullptr;
  if (wasm_rt_funcref_table_t* table = module.instance.table()) {
    table_entries = table->size;
    table_data = table->data;
  }
  GameModuleEnv& env = Env();
  orvo::notice::Textf(
               "[quillrun] fiber: env %p, env.memory %p, instance.memory %p, table data %p (%u "
               "entries)\n",
               static_cast<void*>(&env), static_cast<void*>(&env.memory),
               static_cast<void*>(module.instance.env ? &module.instance.env->memory : nullptr),
               table_data, table_entries);
}

// The game fiber, with its lines; then the savestate runner's sections of the game.
Status PrepareFiber(Launch& l) {
  if (l.hooks->entry != nullptr) l.module.instance.entry = l.hooks->entry;
  std::string error;
  if (!game::Prepare(&l.module.instance, l.options.test_trap, &error)) {
    orvo::notice::Textf("[quillrun] %s\n", error.c_str());
    return kExitModule;
  }
  WriteFiberLines(l);
  // The services' own section first, so that every state brings the services up as they were.
  Services::Get().RegisterStateSection();
  savestate_runner::Register(Env(), l.module.instance);
  return kGoOn;
}

// --trace-state: a line whenever the current, previous or next game state changes.
void AddStateTrace(Clock& clock) {
  auto last = std::make_shared<uint32_t>(UINT32_MAX);  // matches no packed triple
  clock.AddBoundaryHook("trace-state", [last](uint64_t boundary) {
    uint32_t state = 0, previous = 0, next = 0;
    if (!harness::ReadGameState(&state, &previous, &next)) return;
    const uint32_t packed = state * 64 | previous * 4096 | next;
    if (packed == *last) return;
    *last = packed;
    orvo::notice::Textf("[quillrun] game state @ boundary %llu: %s (%u) <- %s (%u), next %s (%u)\n",
                 (unsigned long long)boundary, harness::StateName(state), state,
                 harness::StateName(previous), previous, harness::StateName(next), next);
  });
}

// The pads service with the --press word, and the SDL input on pad 0, before the game runs (the
// game's own start of the services asks for the same and finds them done). The pads' boundary hook
// comes before the run's own.
Status StartPads(Launch& l) {
  Pads& pads = Services::Get().pads();
  if (l.options.press != 0) pads.SetPressWord(l.options.press);
  pads.Initialise();
  input::Install(pads, GetSettings());
  return kGoOn;
}

// --play-pad and --pad-script, then --autopilot over them, then --record-pad, on the pads service;
// a failure ends start-up.
Status StartPadLogs(Launch& l) {
  const LaunchOptions& o = l.options;
  const struct {
    const std::string& path;
    bool (*start)(const std::string&, std::string*);
  } logs[] = {{o.play_pad, padlog::Play}, {o.pad_script, padlog::Script}};
  for (const auto& log : logs) {
    if (log.path.empty()) continue;
    std::string error;
    if (log.start(log.path, &error)) continue;
    orvo::notice::Textf("[quillrun] padlog: %s\n", orvo::text::EscapeControls(error).c_str());
    return kExitUsage;
  }
  std::string error;
  if (!o.autopilot.empty() && !autopilot::Load(o.autopilot, &error)) {
    orvo::notice::Textf("[quillrun] autopilot: %s\n", orvo::text::EscapeControls(error).c_str());
    return kExitUsage;
  }
  if (!o.record_pad.empty() && !padlog::Record(o.record_pad, &error)) {
    orvo::notice::Textf("[quillrun] padlog: %s\n", orvo::text::EscapeControls(error).c_str());
    return kExitUsage;
  }
  return kGoOn;
}

// The savestate requests and the run's boundary hooks: --run-seconds, --stop-at, the
// QR_DIAG_MEMHASH / QR_DIAG_MEMDUMP dumps, --close-at and, last, --trace-state.
Status InstallRunHooks(Launch& l) {
  const LaunchOptions& o = l.options;
  runner::SetSaveRequests(o.save_requests);
  savestate::SetCheckpointHandler(runner::OnCheckpoint);
  if (o.run_seconds > 0) runner::ArmRunSeconds(uint32_t(o.run_seconds));
  Clock& clock = Services::Get().clock();
  if (o.stop_at != 0) {
    const uint64_t stop_at = o.stop_at;
    clock.AddBoundaryHook("stop-at", [stop_at](uint64_t boundary) {
      if (boundary < stop_at) return;
      orvo::notice::Textf("[quillrun] --stop-at %llu reached\n", (unsigned long long)boundary);
      runner::RequestStop();
    });
  }
  if (const char* value = std::getenv("QR_DIAG_MEMHASH")) {
    const diag::MemHashSpec spec = diag::ParseMemHash(value);
    clock.AddBoundaryHook("diag memhash", [spec](uint64_t boundary) {
      orvo::notice::Text(diag::MemHashLine(spec, boundary, GuestMemory(), GuestMemorySize()).c_str());
    });
  }
  if (const char* value = std::getenv("QR_DIAG_MEMDUMP")) {
    const diag::MemDumpSpec spec = diag::ParseMemDump(value);
    clock.AddBoundaryHook("diag memdump", [spec](uint64_t boundary) {
      orvo::notice::Text(diag::MemDumpLines(spec, boundary, GuestMemory(), GuestMemorySize()).c_str());
    });
  }
  if (o.close_at != 0) AddCloseAt(clock, o.close_at);
  if (o.trace_state) AddStateTrace(clock);
  if (o.load_state.empty()) return kGoOn;
  // Before the game first runs: the fiber is held at the module's entry and the state put in place.
  std::string error;
  if (savestate_runner::Load(o.load_state, &error)) return kGoOn;
  orvo::notice::Textf("[quillrun] --load-state: %s\n", error.c_str());
  return kExitState;
}

// The game thread's name, class and rounding, the profiler, the run loop, and the end reports
// (the audio's last).
Status RunGame(Launch& l) {
  if (std::getenv("QR_NO_QOS") == nullptr) {
    orvo::host::SetCurrentThreadName("qr-game");
    orvo::host::PinCurrentThreadInteractive(0);
  }
  SetGameRounding();
  prof::StartFromEnv();
  runner::RunConfig config;
  config.stop_at_given = l.options.stop_at != 0;
  config.save = savestate_runner::Save;
  config.load = savestate_runner::Load;
  config.key_save = savestate_keys::IsPendingSave;
  config.sidecar = savestate_runner::WriteSidecar;
  const int exit_status = runner::RunLoop(config);
  // A harness run's last pictures are still with the render thread: let it draw them (at most
  // 5 s) before it stops, so that their descriptions and files are written.
  if (harness::Armed()) qr_graphics_finish_pictures(5000);
  gfx::StopRendering();
  padlog::Finish();
  // The reports are host work: the host's rounding again, so that they print as formatted.
  std::fesetround(FE_TONEAREST);
  runner::WriteEndReports();
  audio::Report();
  CloseHarness(exit_status);
  return exit_status;
}

// Start-up, in order. A new stage is one more function here.
constexpr Status (*kSteps[])(Launch&) = {
    ParseArguments,        // command line, verbosity, the restart
    ChooseImage,           // --iso, the remembered image or the chooser
    FindFolders,           // settings, memory cards, mods
    IdentifyDisc,          // identity, region selection, disc preparation
    ReadSettings,          // both readings of the settings file, then published
    ConfigureDisplay,      // the display settings and the on-screen text providers
    InstallBuiltinMods,    // the built-in mods and the clock's first hook, "mods"
    TakeModsFolder,        // the mods folder, the order, the mods switched on, --mod
    InstallServices,       // the disc services' boundary hooks
    ConfigureAudio,        // audio on, or off under --no-audio
    ArmHarness,            // --harness-out: the harness and its start keys
    MakeModule,            // the game module over MainMemory
    ReadExecutable,        // the retail executable
    LoadImage,             // the retail data image
    InstallTestRequests,   // the test requests' finder and QR_TEST_ACTIONS
    PatchCode,             // code pointers and vtable thunks; a dry run ends here
    PrepareFiber,          // the game fiber
    StartPads,             // the pads service, --press and the SDL input on pad 0
    StartPadLogs,          // --play-pad, --pad-script, --autopilot, --record-pad
    InstallRunHooks,       // savestate requests and the run's boundary hooks
    RunGame,               // the run loop and the end reports
};

}  // namespace

int Run(int argc, char** argv, const Hooks& hooks) {
  AttachParentConsole();
  // Mod layers and the disc keep files open; the payload cache bounds them, this is headroom.
  orvo::host::RaiseOpenFileLimit();
  Launch launch;
  launch.argc = argc;
  launch.argv = argv;
  launch.hooks = &hooks;
  for (const auto step : kSteps)
    if (const Status status = step(launch)) return *status;
  return kExitOk;
}

}  // namespace qr::startup
