// Start-up steps: the defaults and the command line, the disc image, the folders and the disc's
// identification with the region's selection.
#include "hle/app/startup_steps.h"

#include <sys/stat.h>

#include "engine/base/notice.h"
#include "hle/app/disc_choice.h"
#include "hle/input/input.h"
#include "hle/mods/order.h"
#include "hle/region/disc_log.h"

namespace qr::startup::steps {
namespace {

bool SomethingAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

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
  if (!l.settings.deterministic) Restart(l.argv, "play");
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
  if (l.savestates_asked) Restart(l.argv, "savestates");
  l.settings.iso_path = o.image_path;
  l.settings.verbose = o.verbose;
  return kGoOn;
}

Status FindFolders(Launch& l) {
  l.resolved = LocateFolders(l.options.settings_file, l.options.mc_dir, l.options.mods_dir, &l.inputs);
  return kGoOn;
}

// Identification, then the region's selection and the disc's preparation. A disc image that
// identification refuses (no ISO volume, no SYSTEM.CNF, another game) ends start-up with the
// image's path and the refusal's sentence: nothing it holds would name the executable or the
// game's files.
Status IdentifyDisc(Launch& l) {
  const LaunchOptions& o = l.options;
  if (!o.image_path.empty()) {
    std::string refusal;
    const bool verify = disc::VerifyRequested(o.verify_disc);
    l.identified = disc::LogIdentity(o.image_path, &l.identity, verify, &refusal);
    if (!l.identified) {
      ShowError(kTitle, o.image_path + ": " + refusal);
      return kExitDisc;
    }
  }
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

}  // namespace qr::startup::steps
