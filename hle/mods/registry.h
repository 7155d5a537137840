// The mod registry: every mod the game program knows, in one ordered list, with its enabled
// state. Built-in mods are compiled in (level_select, speedrun, infinite_lives); disc mods come
// from the mods folder (folders.h). The registry writes a switchable mod's state back to the
// settings file as mods.<id>.enabled, and calls the mods' hooks: at every frame boundary through
// the clock's hook "mods" (with the game state and the area under the played character), when the
// game builds its mods page, and after the game writes or reads a memory-card save. Language
// packs are not mods and never enter it.
//
// Guest memory read for the area (the played character's chunk name) is outside input: every
// word is read through the checked accessors, and the name is bounded (1 to 256 bytes) and has
// its control bytes escaped before it is printed.
//
// Game thread only; no lock. Hooks run synchronously while the registry is walked and never
// register or remove a mod.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qr::mods {

// Kinds of mod.json; KindName gives "disc", "language" and "builtin" for every other value.
enum class Kind : uint32_t { kBuiltin = 0, kDisc = 1, kLanguage = 2 };
const char* KindName(Kind kind);

// The hooks, by number; HookName gives "?" above 5.
enum class Hook : uint32_t { kFrame = 0, kLevelEnter, kLevelExit, kMenuBuild, kSave, kLoad };
const char* HookName(Hook hook);

// What the boundary hooks see.
struct FrameContext {
  uint64_t boundary = 0;
  uint32_t state = 0;    // the game state number; 0 when it cannot be read
  bool paused = false;   // state 15
  bool playing = false;  // state 12 or 13
  std::string area;      // the played character's chunk name; empty when it cannot be read
};

// Where a mod page row sends the game.
struct WarpTarget {
  std::string chunk;
  uint32_t start_point = 6;
};

// What a chosen page row asks of the game (the game's mods menu acts on these numbers).
enum class Action : uint32_t { kNone = 0, kWarp = 1, kTitle = 2, kCredits = 3 };

// What a mod registers. Every hook and function may be empty; an empty one is skipped.
struct Mod {
  std::string id;  // unique in the registry
  std::string name;
  std::string version;
  // An off / on switch: only such a mod is switched on from the settings and has its state
  // written back; one without is switched on for the running program only.
  bool has_switch = true;
  std::function<void(bool on)> on_switch;
  std::function<void(const FrameContext&)> frame;
  std::function<void(const FrameContext&, const std::string& area)> level_enter;
  std::function<void(const FrameContext&, const std::string& area)> level_exit;
  std::function<void()> menu_build;
  std::function<void(const std::string& save, const std::string& file)> save;
  std::function<void(const std::string& save, const std::string& file)> load;
  std::string page;  // title of the mod's own page in the mods menu; empty: none
  std::function<uint32_t()> page_rows;
  std::function<std::string(uint32_t row)> row_label;
  std::function<Action(uint32_t row, WarpTarget* target)> row_chosen;
  // The mod's own state: kept while the mod is registered, so forgetting the registry forgets it.
  std::shared_ptr<void> state;
};

// One element of mod.json's "files".
struct FileRow {
  std::string path;
  std::string form;  // "ranges": the disc volume checks the file below against the base fields
  uint64_t bytes = 0;
  uint64_t base_bytes = 0;
  std::string base_sha256;
  std::string base_sample_sha256;
  uint32_t base_sample_windows = 0;
  uint64_t base_sample_window_bytes = 0;
};

struct SourceInfo {
  std::string kind, artefact, sha256;
};
struct BaseInfo {
  std::string region, executable;
};
struct LanguageInfo {
  std::string id, label, text_bank, font, direction;
};

// The description of a mod or a language pack, read from mod.json (folders.h) or, for a
// built-in, from its manifest.
struct Info {
  std::string id, name, author, version, description;
  Kind kind = Kind::kBuiltin;
  uint32_t schema = 1;
  bool from_folder = false;
  std::string folder;    // the mods folder and the id joined by "/"
  bool enabled = false;  // enabled, session, has_switch and layer: set in List's records only
  bool session = false;
  bool has_switch = true;
  bool has_disc = false;  // the folder holds a folder "disc"
  int32_t layer = -1;     // position among the disc volume's applied layers; -1: none
  SourceInfo source;
  BaseInfo base;
  std::vector<FileRow> files;
  LanguageInfo language;
  std::vector<std::pair<std::string, uint64_t>> data_changes;
  std::vector<std::string> code_changes;
  std::string manifest;  // the whole mod.json text
};

// The registry's element.
struct Entry {
  Mod mod;
  bool enabled = false;
  bool session = false;  // set for the running program only, without a settings key
  bool from_folder = false;
  Info info;  // a folder mod's mod.json; defaults for a built-in
};

// Adds a mod at the end, off. An id already present prints "[quillrun] mods: <id> registered
// twice" and changes nothing.
void Register(const Mod& mod);
uint32_t Count();
const Mod* At(uint32_t index);          // null when out of range
const Mod* Find(const std::string& id);  // exact id, or null
// Switches on, without writing or logging, the switchable mods whose ids are listed and are off.
void Configure(const std::vector<std::string>& ids);
bool Enabled(uint32_t index);  // false out of range
bool Enabled(const std::string& id);
// Switches one mod (nothing for an index out of range). With persist and a switch, the state is
// written to the settings file (also when unchanged); otherwise it is held for the running
// program only (`session`). A change is logged with the Describe line.
void SetEnabled(uint32_t index, bool on, bool persist);
bool AnyEnabled();
// A built-in's switch takes effect at once; a disc mod's only when the disc volume is next made.
bool AppliesLive(uint32_t index);
// "mods: level_select=off speedrun=on(--mod) infinite_lives=off; saves -> the -mods card".
std::string Describe();

// The "mods" boundary hook: the frame context, the area change (exit then enter hooks), the
// frame hooks of the mods that are on.
void OnBoundary(uint64_t boundary);
void OnMenuBuild();
// After a memory-card write, respectively read: the save and load hooks of the mods that are on.
void OnSave(const std::string& save, const std::string& file);
void OnLoad(const std::string& save, const std::string& file);
const FrameContext& LastFrame();

// Registers the three built-ins once, in their order (builtins.h); later calls do nothing.
void RegisterBuiltins();
// Once per process: RegisterBuiltins, the manifest check (log lines only), and the clock's
// boundary hook "mods" (the clock is made if it does not exist yet).
void InstallBuiltins();

// The entries themselves, for the folder scan and the order (folders.h, order.h).
std::vector<Entry>& Entries();
// Index of the entry of that id, or -1.
int32_t IndexOf(const std::string& id);

// Forgets every mod, the area and the frame context, and the run-once flags. Tests only.
void ResetForTest();

}  // namespace qr::mods
