// Start-up steps: the settings file's two readings and their publication, the display settings,
// the built-in mods, the mods folder and --mod.
#include "hle/app/startup_steps.h"

#include <algorithm>

#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "hle/display/display.h"
#include "hle/mods/folders.h"
#include "hle/mods/order.h"
#include "hle/mods/tweaks.h"
#include "hle/texts/texts.h"

namespace qr::startup::steps {
namespace {

bool Has(const std::vector<std::string>& list, const char* id) {
  for (const std::string& s : list) {
    if (s == id) return true;
  }
  return false;
}

// The ids of the registered mods, in registration order.
std::vector<std::string> RegisteredMods() {
  std::vector<std::string> ids;
  for (uint32_t i = 0; i < mods::Count(); ++i) ids.push_back(mods::At(i)->id);
  return ids;
}

}  // namespace

// The settings file: first reading (over the built-in mods, registered first), second reading,
// disc speed; then the settings are published.
Status ReadSettings(Launch& l) {
  Settings& settings = l.settings;
  const LaunchOptions& o = l.options;
  mods::RegisterBuiltins();
  const int status = ReadSettingsFirst(&settings, o, l.rates, l.resolved, RegisteredMods(), &l.layers);
  if (status != 0) return status;
  if ((Has(o.mods, "speedrun") || Has(l.layers.builtin_mods_on, "speedrun")) && !l.savestates_asked)
    Restart(l.argv, "the speedrun mod");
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

namespace {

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

}  // namespace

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

}  // namespace qr::startup::steps
