// Start-up steps: the disc services, audio and the harness, then the game module over MainMemory,
// the retail executable and data image, the test requests and the code-pointer patch.
#include "hle/app/startup_steps.h"

#include <memory>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "hle/app/disc_choice.h"
#include "hle/app/harness_keys.h"
#include "hle/app/services.h"
#include "hle/audio/audio_service.h"
#include "hle/diag/autopilot.h"
#include "hle/diag/cutscenes.h"
#include "hle/diag/harness.h"
#include "hle/disc/disc.h"
#include "hle/disc/link_ahead.h"
#include "hle/language/table.h"
#include "hle/load/load_accounting.h"
#include "hle/math/macro_diag.h"
#include "hle/retail/retail_image.h"
#include "hle/retail/vtable_patch.h"
#include "hle/savestate/keys.h"
#include "hle/savestate/runner.h"

namespace qr::startup::steps {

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

namespace {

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

}  // namespace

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

}  // namespace qr::startup::steps
