#include "hle/app/startup.h"

#include <sys/personality.h>
#include <sys/stat.h>

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "engine/base/notice.h"
#include "engine/base/whole_file.h"
#include "engine/platform/host.h"
#include "hle/app/command_line.h"
#include "hle/app/diag_hooks.h"
#include "hle/app/disc_choice.h"
#include "hle/app/game_folder.h"
#include "hle/app/run_loop.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/app/settings_layering.h"
#include "hle/clock/clock.h"
#include "hle/disc/disc.h"
#include "hle/disc/link_ahead.h"
#include "hle/load/load_accounting.h"
#include "hle/module/game_fiber.h"
#include "hle/module/guest_memory.h"
#include "hle/region/disc_log.h"
#include "hle/region/selection.h"
#include "hle/retail/retail_image.h"
#include "hle/retail/vtable_patch.h"
#include "hle/savestate/savestate.h"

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
  if (!EnsureNoAslr(argv, &message)) std::fprintf(stderr, "[quillrun] savestate: %s\n", message.c_str());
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
    std::fputs("[quillrun] fpu: the host's round-to-nearest on the game thread (QR_EE_ROUNDING=0)\n", stderr);
    return;
  }
  if (std::fesetround(FE_TOWARDZERO) != 0) {
    std::fputs("[quillrun] fesetround(FE_TOWARDZERO) refused\n", stderr);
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

int Run(int argc, char** argv, const Hooks& hooks) {
  AttachParentConsole();

  // Defaults; the memory cards start in the data folder.
  Settings settings;
  LaunchOptions options;
  const std::string data_dir = DataDirectory();
  if (!data_dir.empty()) settings.mc_dir = data_dir + "/memcards";

  // The command line. No input system exists yet to take --inject-key values.
  const ParseOutcome parsed = ParseCommandLine(argc, argv, &settings, &options, nullptr);
  if (parsed.status != 0) {
    std::fwrite(parsed.output.data(), 1, parsed.output.size(), stderr);
    std::fflush(stderr);
    return parsed.status;
  }
  orvo::notice::SetVerbose(options.verbose);

  if (!settings.deterministic) Restart(argv);

  // The disc image: --iso, else the remembered one, else the chooser.
  if (options.image_path.empty() && options.elf_path.empty()) {
    const std::string remembered = DiscImageBesideExecutable();
    if (!remembered.empty() && SomethingAt(remembered)) {
      options.image_path = remembered;
    } else {
      const std::string chosen = ChooseDiscImage();
      if (!chosen.empty()) {
        options.image_path = chosen;
        if (!RememberDiscImage(chosen)) {
          std::fputs(
              "[quillrun] the game's folder is read-only: the disc image is asked for again next "
              "start\n",
              stderr);
        }
      }
    }
    if (options.image_path.empty()) {
      ShowError(kTitle,
                "No disc image was chosen. Start the game again and choose your disc image (the "
                "European SLES-50000 or the North American SLUS-20000), or start it with --iso "
                "<image>.");
      Usage();
      return 2;
    }
  }
  const bool savestates_asked = !options.save_requests.empty() || !options.load_state.empty();
  if (savestates_asked) Restart(argv);
  settings.iso_path = options.image_path;
  settings.verbose = options.verbose;

  // Folders.
  orvo::app::GameFolder::Inputs inputs;
  orvo::app::GameFolder::Resolved resolved =
      LocateFolders(options.settings_file, options.mc_dir, options.mods_dir, &inputs);

  // Identification and region.
  orvo::app::DiscIdentity identity{};
  bool identified = false;
  if (!options.image_path.empty()) {
    identified = disc::LogIdentity(options.image_path, &identity, disc::VerifyRequested(options.verify_disc));
  }
  const region::Selection selection =
      region::Select(identity, identified, options.region_map, resolved.settings_dir);
  std::fprintf(stderr, "[quillrun] %s\n", region::Describe(selection).c_str());
  const std::string prepared = region::PrepareDisc(selection);
  if (!prepared.empty()) std::fprintf(stderr, "[quillrun] %s\n", prepared.c_str());
  if (selection.refused) {
    ShowError(kTitle, selection.refusal);
    return 3;
  }
  std::string elf_name = options.elf_name;
  if (identified && !options.elf_name_given && !selection.executable.empty()) elf_name = selection.executable;
  RegionRates rates;
  rates.allows_50 = selection.offers_50hz;
  rates.default_hz = selection.hz;
  if (!options.hz_given) settings.hz = rates.default_hz;
  if (options.mc_dir.empty()) settings.mc_dir = resolved.memcards_dir;

  // Settings file: first reading (no mods are registered yet), second reading, disc speed.
  SettingsLayers layers;
  const int status = ReadSettingsFirst(&settings, options, rates, resolved, std::vector<std::string>(), &layers);
  if (status != 0) return status;
  if ((Has(options.mods, "speedrun") || Has(layers.builtin_mods_on, "speedrun")) && !savestates_asked) {
    Restart(argv);
  }
  ReadSettingsSecond(&settings, options, &resolved, inputs, &layers);
  std::fprintf(stderr, "[quillrun] %s\n", orvo::app::GameFolder::Describe(resolved).c_str());
  if (selection.entry != nullptr && !selection.native && !settings.mc_dir.empty()) {
    settings.mc_dir += "-" + selection.entry->serial;
    std::fprintf(stderr, "[quillrun] saves: %s keeps its own memory card: %s\n",
                 selection.entry->disc_words.c_str(), settings.mc_dir.c_str());
  }
  SettleDiscSpeed(&settings, options, layers);

  SetSettings(settings);
  std::fprintf(stderr,
               "[quillrun] rules: slide steering %s, explosions %s an invincible character (the "
               "speedrun mod: retail's)\n",
               settings.slide_steering_fixed ? "fixed" : "retail",
               settings.invincible_to_explosions ? "spare" : "hurt");

  // The clock, from the published settings, and start-up's boundary hooks of the disc services:
  // link-ahead, then the load accounting.
  Services& services = Services::Get();
  services.clock();
  link_ahead::Install();
  loading::Install();
  std::fputs(
      "[quillrun] start-up: not built yet, skipped: built-in mods, savestate keys, the mods "
      "folder, audio, the harness, the VU0 macro words, pads and input, "
      "probes\n",
      stderr);

  // Mods: nothing is registered, so every --mod id names nothing.
  for (const std::string& id : options.mods) {
    std::fprintf(stderr,
                 "[quillrun] --mod %s: no built-in mod and no mods folder mod of that id (no mods "
                 "are registered in this build)\n",
                 id.c_str());
    return 2;
  }
  if (!options.harness_out.empty()) {
    std::fputs("[quillrun] --harness-out: the harness is not built yet\n", stderr);
    return 2;
  }

  // Input drivers: none is built, so a pad log, pad script or plan given is refused.
  for (const std::string* file : {&options.play_pad, &options.pad_script, &options.record_pad}) {
    if (!file->empty()) {
      std::fprintf(stderr, "[quillrun] padlog: %s: pad logs are not built yet\n", file->c_str());
      return 2;
    }
  }
  if (!options.autopilot.empty()) {
    std::fprintf(stderr, "[quillrun] autopilot: %s: the autopilot is not built yet\n", options.autopilot.c_str());
    return 2;
  }

  // The game module over a fresh MainMemory.
  Module module;
  module.memory = std::make_unique<MainMemory>();
  GameModuleEnv& env = Env();
  BindMainMemory(env, *module.memory);
  if (hooks.module == nullptr) {
    std::fputs("[quillrun] module: no game module is linked into this program\n", stderr);
    return 5;
  }
  InstantiateModule(*hooks.module, env, module.instance);
  module.made = true;
  uint32_t heap_base = 0, data_end = 0, retail_image = 0, function_count = 0, count_address = 0;
  module.instance.Global("__heap_base", &heap_base);
  module.instance.Global("__data_end", &data_end);
  module.instance.Global("qr_retail_image", &retail_image);
  if (module.instance.Global("qr_retail_function_count", &count_address)) {
    if (const uint8_t* p = GuestRange(count_address, 4)) function_count = rd32(p);
  }
  std::fprintf(stderr,
               "[quillrun] module: memory %u MB bound to MainMemory, heap base 0x%08X, data end "
               "0x%08X, retail image at 0x%08X, %u retail functions in the table\n",
               unsigned(MainMemory::kSize >> 20), heap_base, data_end, retail_image, function_count);

  // The retail executable's bytes.
  std::vector<uint8_t> elf;
  if (!options.image_path.empty()) {
    Disc& disc = services.disc();
    std::string reason;
    bool read = false;
    if (!disc.Initialise()) {
      reason = disc.error();
    } else {
      read = ReadElfFromDisc(disc.volume(), elf_name, elf, &reason);
    }
    if (!read) {
      ShowError(kTitle, reason +
                            " -- a disc image of the game is needed (the European SLES-50000 or the "
                            "North American SLUS-20000).");
      return 3;
    }
  } else {
    std::string reason;
    if (!ReadHostExecutable(options.elf_path, &elf, &reason)) {
      std::fprintf(stderr, "[quillrun] %s\n", reason.c_str());
      return 3;
    }
  }

  // The retail data image, through the region's map when the release is not the native one.
  const RetailImage image;
  region::ImageLayout layout;
  layout.data_start = image.data_start;
  layout.zero_fill_end = image.zero_fill_end;
  layout.file_backed_end = image.file_part_end;
  std::string error;
  const region::NativeLoad native = [&](const std::vector<uint8_t>& bytes, std::string* why) {
    return LoadRetailImage(env, bytes, image, why);
  };
  if (!region::LoadImage(module.memory->begin(), module.memory->size(), elf, selection, layout, native,
                         &error)) {
    std::fprintf(stderr, "[quillrun] retail image: %s\n", error.c_str());
    if (!selection.native) ShowError(kTitle, error);
    return 4;
  }

  // Stored retail function addresses become function-table indices.
  const CodePointerReport patched = PatchRetailCodePointers(env, KnownFunctionStarts());
  std::fputs(RetailImageLine(elf.size(), patched).c_str(), stderr);
  if (options.verbose) std::fputs(UnportedLines(patched).c_str(), stderr);
  // Vtable slots whose methods have another signature than their call sites get thunks.
  std::fputs(VtableThunkLines(PatchVtableThunks(env, options.verbose)).c_str(), stderr);

  if (options.dry_run) {
    std::fputs("[quillrun] --dry-run: not entering the game\n", stderr);
    return 0;
  }

  // The game fiber.
  if (hooks.entry != nullptr) module.instance.entry = hooks.entry;
  if (!game::Prepare(&module.instance, options.test_trap, &error)) {
    std::fprintf(stderr, "[quillrun] %s\n", error.c_str());
    return 5;
  }
  const game::GameFiber& fiber = game::Get();
  if (options.verbose || savestates_asked) {
    orvo::host::ExecutableImage self;
    orvo::host::ExecutableImageRange(&self);
    std::fprintf(stderr,
                 "[quillrun] fiber: game stack %p (%zu MB, %s), image 0x%llx+0x%llx (slide 0x%llx), "
                 "memory %p, instance %p\n",
                 fiber.stack_base, size_t(fiber.stack_size >> 20),
                 fiber.at_wanted_address ? "at the fixed address" : "NOT at the fixed address",
                 (unsigned long long)self.start, (unsigned long long)self.size,
                 (unsigned long long)self.slide, static_cast<void*>(module.memory->begin()),
                 static_cast<void*>(&module.instance));
  }
  if (options.verbose) {
    uint32_t table_entries = 0;
    void* table_data = nullptr;
    if (wasm_rt_funcref_table_t* table = module.instance.table()) {
      table_entries = table->size;
      table_data = table->data;
    }
    std::fprintf(stderr, "[quillrun] fiber: env %p, env.memory %p, instance.memory %p, table data %p (%u entries)\n",
                 static_cast<void*>(&env), static_cast<void*>(&env.memory),
                 static_cast<void*>(module.instance.env ? &module.instance.env->memory : nullptr), table_data,
                 table_entries);
  }

  runner::SetSaveRequests(options.save_requests);
  savestate::SetCheckpointHandler(runner::OnCheckpoint);
  if (options.run_seconds > 0) runner::ArmRunSeconds(uint32_t(options.run_seconds));

  Clock& clock = services.clock();
  if (options.stop_at != 0) {
    const uint64_t stop_at = options.stop_at;
    clock.AddBoundaryHook("stop-at", [stop_at](uint64_t boundary) {
      if (boundary < stop_at) return;
      std::fprintf(stderr, "[quillrun] --stop-at %llu reached\n", (unsigned long long)boundary);
      runner::RequestStop();
    });
  }

  if (const char* value = std::getenv("QR_DIAG_MEMHASH")) {
    const diag::MemHashSpec spec = diag::ParseMemHash(value);
    clock.AddBoundaryHook("diag memhash", [spec](uint64_t boundary) {
      std::fputs(diag::MemHashLine(spec, boundary, GuestMemory(), GuestMemorySize()).c_str(), stderr);
    });
  }
  if (const char* value = std::getenv("QR_DIAG_MEMDUMP")) {
    const diag::MemDumpSpec spec = diag::ParseMemDump(value);
    clock.AddBoundaryHook("diag memdump", [spec](uint64_t boundary) {
      std::fputs(diag::MemDumpLines(spec, boundary, GuestMemory(), GuestMemorySize()).c_str(), stderr);
    });
  }

  if (!options.load_state.empty()) {
    std::fprintf(stderr, "[quillrun] --load-state: %s not loaded: the savestate runner is not built yet\n",
                 options.load_state.c_str());
    return 6;
  }
  if (std::getenv("QR_NO_QOS") == nullptr) {
    orvo::host::SetCurrentThreadName("qr-game");
    orvo::host::PinCurrentThreadInteractive(0);
  }
  SetGameRounding();

  runner::RunConfig config;
  config.stop_at_given = options.stop_at != 0;
  const int exit_status = runner::RunLoop(config);
  // The reports are host work: the host's rounding again, so that they print as formatted.
  std::fesetround(FE_TONEAREST);
  runner::WriteEndReports();
  return exit_status;
}

}  // namespace qr::startup
