// quillrun: the game program. Start-up is driven from here.
//
// Built so far: the command line, the choice of disc image, the folders, the settings-file layering
// and the published settings snapshot. Disc identification, region selection, the game module and
// the run loop are not built yet; start-up says so and ends with status 3 (no retail executable
// could be read) instead of pretending to run the game.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/notice.h"
#include "hle/app/command_line.h"
#include "hle/app/disc_choice.h"
#include "hle/app/game_folder.h"
#include "hle/app/settings.h"
#include "hle/app/settings_layering.h"

namespace {

bool SomethingAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  namespace startup = qr::startup;
  startup::AttachParentConsole();

  // Defaults; the memory cards start in the data folder.
  qr::Settings settings;
  qr::LaunchOptions options;
  const std::string data_dir = startup::DataDirectory();
  if (!data_dir.empty()) settings.mc_dir = data_dir + "/memcards";

  // The command line. No input system exists yet to take --inject-key values.
  const qr::ParseOutcome parsed = qr::ParseCommandLine(argc, argv, &settings, &options, nullptr);
  if (parsed.status != 0) {
    std::fwrite(parsed.output.data(), 1, parsed.output.size(), stderr);
    std::fflush(stderr);
    return parsed.status;
  }
  orvo::notice::SetVerbose(options.verbose);

  // The disc image: --iso, else the remembered one, else the chooser.
  if (options.image_path.empty() && options.elf_path.empty()) {
    const std::string remembered = startup::DiscImageBesideExecutable();
    if (!remembered.empty() && SomethingAt(remembered)) {
      options.image_path = remembered;
    } else {
      const std::string chosen = startup::ChooseDiscImage();
      if (!chosen.empty()) {
        options.image_path = chosen;
        if (!startup::RememberDiscImage(chosen)) {
          orvo::notice::Printf(
              "[quillrun] the game's folder is read-only: the disc image is asked for again next "
              "start\n");
        }
      }
    }
    if (options.image_path.empty()) {
      startup::ShowError("Zorbi Velkorn",
                         "No disc image was chosen. Start the game again and choose your disc image "
                         "(the European SLES-50000 or the North American SLUS-20000), or start it "
                         "with --iso <image>.");
      qr::Usage();
      return 2;
    }
  }
  settings.iso_path = options.image_path;
  settings.verbose = options.verbose;

  // Folders.
  orvo::app::GameFolder::Inputs inputs;
  orvo::app::GameFolder::Resolved resolved =
      startup::LocateFolders(options.settings_file, options.mc_dir, options.mods_dir, &inputs);

  // Without disc identification there is no region entry: 50 fields allowed, 60 by default.
  const startup::RegionRates region;
  if (!options.hz_given) settings.hz = region.default_hz;
  if (options.mc_dir.empty()) settings.mc_dir = resolved.memcards_dir;

  // Settings file: first reading (no mods are registered yet), second reading, disc speed.
  startup::SettingsLayers layers;
  const int status = startup::ReadSettingsFirst(&settings, options, region, resolved,
                                                std::vector<std::string>(), &layers);
  if (status != 0) return status;
  startup::ReadSettingsSecond(&settings, options, &resolved, inputs, &layers);
  orvo::notice::Printf("[quillrun] %s\n", orvo::app::GameFolder::Describe(resolved).c_str());
  startup::SettleDiscSpeed(&settings, options, layers);

  qr::SetSettings(settings);
  orvo::notice::Printf(
      "[quillrun] rules: slide steering %s, explosions %s an invincible character (the speedrun "
      "mod: retail's)\n",
      settings.slide_steering_fixed ? "fixed" : "retail",
      settings.invincible_to_explosions ? "spare" : "hurt");

  orvo::notice::Printf(
      "[quillrun] start-up stops here: disc identification, the game module and the run loop are "
      "not built yet\n");
  return 3;
}
