/*
 * Holds the list of mods, their on/off state and the calls into their hooks. RegisterBuiltins adds
 * the built-ins; InstallBuiltins checks them against their manifests and attaches OnBoundary to
 * the clock, which then reads the game state and area and calls the hooks of the mods that are on.
 * Switching goes through Configure for a list of ids or SetEnabled for a single mod, which may
 * also write the settings file. The state is in one Registry, and an index is a position in its
 * entries, in order of registration.
 */
#include "hle/mods/registry.h"

#include <cstdio>

#include "engine/base/bytes.h"
#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "engine/config/settings_file.h"
#include "game/guest_map.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/diag/harness.h"
#include "hle/mods/builtins.h"
#include "hle/mods/json.h"
#include "hle/mods/manifests.h"
#include "hle/mods/order.h"
#include "hle/module/guest_memory.h"

namespace qr::mods {
namespace {

constexpr uint32_t kStatePaused = 15;
constexpr uint32_t kStatePlaying = 12;
constexpr uint32_t kStateWatching = 13;
// Records the area read walks through, and the sizes that must lie in guest memory.
constexpr uint32_t kInstanceContextBytes = 352;
constexpr uint32_t kInstanceChunkData = 160;  // InstanceContext: its ChunkData
constexpr uint32_t kChunkDataBytes = 496;
constexpr uint32_t kChunkName = 312;        // ChunkData: name text address, then its length
constexpr uint32_t kMaxChunkName = 256;

struct Registry {
  std::vector<Entry> entries;
  std::string area;  // the area of the previous boundary
  FrameContext last;
  bool builtins_registered = false;
  bool builtins_installed = false;
};

Registry& State() {
  static Registry registry;
  return registry;
}

// The u32 at a guest address whose `bytes` must lie inside guest memory; false when they do not.
bool Word(uint32_t address, uint32_t bytes, uint32_t offset, uint32_t* out) {
  // The whole record must fit, not just the field read, so a pointer to a record cut off by the
  // end of guest memory is refused.
  if (!GuestRange(address, bytes)) return false;
  const uint8_t* p = GuestRange(address + offset, 4);
  if (!p) return false;
  *out = orvo::bytes::Load32(p);
  return true;
}

// The played character's chunk name, or "" at the first step that does not read.
std::string ReadArea() {
  uint32_t character = 0, context = 0, chunk = 0, name = 0, length = 0;
  if (!Word(guest::kPlayableCharacter, 4, 0, &character) || character == 0) return "";
  // The walk goes character, context, chunk data, name; the context's address is the character's
  // first word. A zero address at any of these steps ends it.
  if (!Word(character, 4, 0, &context) || context == 0) return "";
  if (!Word(context, kInstanceContextBytes, kInstanceChunkData, &chunk) || chunk == 0) return "";
  if (!Word(chunk, kChunkDataBytes, kChunkName, &name) || name == 0) return "";
  if (!Word(chunk, kChunkDataBytes, kChunkName + 4, &length)) return "";
  // The length comes from guest memory, so it is bounded before it is used as a range: 1 to 256
  // pass, 0 and 257 give "".
  if (length == 0 || length > kMaxChunkName) return "";
  const uint8_t* text = GuestRange(name, length);
  return text ? std::string(reinterpret_cast<const char*>(text), length) : "";
}

// Writes mods.<id>.enabled (nothing without a settings file), then drops the packs' keys.
void Persist(const Entry& entry) {
  const std::string& path = GetSettings().settings_path;
  if (path.empty()) return;
  const std::string key = "mods." + entry.mod.id + ".enabled";
  std::string error;
  if (!orvo::SettingsFile::Set(path, key, entry.enabled ? "on" : "off", &error))
    orvo::notice::Textf("[quillrun] mods: %s not written to %s: %s\n", key.c_str(), path.c_str(),
                 error.c_str());
  DropPackKeys(path);
}

// Each mod that is on, in registry order.
template <typename Fn>
void ForEachOn(Fn&& fn) {
  // The flag is tested as each entry is reached, so a mod switched on by an earlier hook in the
  // same walk is called too. A hook must not register a mod: growing the vector can move the
  // entries under this loop.
  for (Entry& entry : State().entries)
    if (entry.enabled) fn(entry.mod);
}

// Only logs: a mod with a missing, unreadable or differing manifest stays registered.
void CheckManifest(const Mod& mod) {
  const std::string text = Manifest(mod.id);
  const char* id = mod.id.c_str();
  if (text.empty()) {
    orvo::notice::Textf("[quillrun] mods: %s has no mods/%s/mod.json\n", id, id);
    return;
  }
  json::Value root;
  std::string error;
  const bool parsed = json::Parse(text, &root, &error);
  if (!parsed || root.kind != json::Value::Kind::Object) {
    orvo::notice::Textf("[quillrun] mods: mods/%s/mod.json is not a JSON object (%s)\n", id,
                 parsed ? "" : error.c_str());
    return;
  }
  const std::string m_id = root.String("id", ""), m_name = root.String("name", ""),
                    m_version = root.String("version", "");
  if (m_id == mod.id && m_name == mod.name && m_version == mod.version) return;
  orvo::notice::Textf("[quillrun] mods: mods/%s/mod.json (%s / %s / %s) disagrees with the built-in "
               "(%s / %s / %s)\n",
               id, m_id.c_str(), m_name.c_str(), m_version.c_str(), id, mod.name.c_str(),
               mod.version.c_str());
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kDisc: return "disc";
    case Kind::kLanguage: return "language";
    default: return "builtin";
  }
}

const char* HookName(Hook hook) {
  static const char* const kNames[] = {"frame", "level_enter", "level_exit", "menu_build", "save", "load"};
  // The number indexes the table, so the names must stand in the order of the Hook values and the
  // 6 below must match their count.
  const uint32_t n = uint32_t(hook);
  return n < 6 ? kNames[n] : "?";
}

std::vector<Entry>& Entries() { return State().entries; }

int32_t IndexOf(const std::string& id) {
  const std::vector<Entry>& entries = State().entries;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].mod.id == id) return int32_t(i);
  return -1;
}

void Register(const Mod& mod) {
  if (IndexOf(mod.id) >= 0) {
    orvo::notice::Textf("[quillrun] mods: %s registered twice\n",
                 orvo::text::EscapeControls(mod.id).c_str());
    return;
  }
  Entry entry;
  entry.mod = mod;
  State().entries.push_back(std::move(entry));
}

uint32_t Count() { return uint32_t(State().entries.size()); }

const Mod* At(uint32_t index) {
  // The pointer is good only until the next Register or reset, since the entries live in a vector.
  return index < Count() ? &State().entries[index].mod : nullptr;
}

const Mod* Find(const std::string& id) {
  const int32_t i = IndexOf(id);
  return i < 0 ? nullptr : &State().entries[size_t(i)].mod;
}

void Configure(const std::vector<std::string>& ids) {
  for (Entry& entry : State().entries) {
    // A mod already on is passed over, so a repeated call does not run on_switch again. Mods
    // without a switch cannot be turned on from the list.
    if (!entry.mod.has_switch || entry.enabled) continue;
    bool listed = false;
    for (const std::string& id : ids) listed = listed || id == entry.mod.id;
    if (!listed) continue;
    entry.enabled = true;
    if (entry.mod.on_switch) entry.mod.on_switch(true);
  }
}

bool Enabled(uint32_t index) { return index < Count() && State().entries[index].enabled; }

bool Enabled(const std::string& id) {
  const int32_t i = IndexOf(id);
  return i >= 0 && State().entries[size_t(i)].enabled;
}

void SetEnabled(uint32_t index, bool on, bool persist) {
  if (index >= Count()) return;
  Entry& entry = State().entries[index];
  // A mod without a switch is not written to the settings file: level_select turned on with
  // persist true is treated as a session change.
  const bool persistable = entry.mod.has_switch && persist;
  if (persistable && entry.enabled == on) {
    // The state may be on without being stored, for instance after a call with persist false, so
    // the choice is written even when nothing changes; on_switch is not run again.
    Persist(entry);
    return;
  }
  if (!persistable) {
    // Noted before the early return, so Describe marks the mod even if it was already on.
    entry.session = on;
    if (entry.enabled == on) return;
  }
  entry.enabled = on;
  if (entry.mod.on_switch) entry.mod.on_switch(on);
  if (persistable) Persist(entry);
  orvo::notice::Textf("[quillrun] mods: %s %s (%s)\n", entry.mod.id.c_str(), on ? "ON" : "off",
               Describe().c_str());
}

bool AnyEnabled() {
  for (const Entry& entry : State().entries)
    if (entry.enabled) return true;
  return false;
}

bool AppliesLive(uint32_t index) { return index < Count() && !State().entries[index].from_folder; }

std::string Describe() {
  const std::vector<Entry>& entries = State().entries;
  if (entries.empty()) return "mods: none";
  std::string line = "mods:";
  for (const Entry& entry : entries) {
    // Two entries can read "mods: level_select=on(session) speedrun=off; saves -> the -mods card";
    // one mod that is on is enough for that ending.
    line += " " + entry.mod.id + "=" + (entry.enabled ? "on" : "off");
    if (entry.session) line += entry.mod.has_switch ? "(--mod)" : "(session)";
  }
  line += AnyEnabled() ? "; saves -> the -mods card" : "; saves -> the vanilla card";
  return line;
}

void OnBoundary(uint64_t boundary) {
  Registry& r = State();
  if (r.entries.empty()) return;
  FrameContext context;
  context.boundary = boundary;
  // A state that cannot be read becomes 0, which is neither paused nor playing.
  if (!harness::ReadGameState(&context.state, nullptr, nullptr)) context.state = 0;
  context.paused = context.state == kStatePaused;
  context.playing = context.state == kStatePlaying || context.state == kStateWatching;
  context.area = ReadArea();
  // From "" to A only level_enter is called, from A to B level_exit with A and then level_enter
  // with B, from B to "" only level_exit. An area that fails to read counts as "", so it also
  // produces an exit, and an entry once it reads again.
  if (context.area != r.area) {
    orvo::notice::Textf("[quillrun] area: '%s' @ boundary %llu (was '%s')\n",
                 orvo::text::EscapeControls(context.area).c_str(), (unsigned long long)boundary,
                 orvo::text::EscapeControls(r.area).c_str());
    const std::string previous = r.area;
    if (!previous.empty())
      ForEachOn([&](Mod& mod) {
        if (mod.level_exit) mod.level_exit(context, previous);
      });
    if (!context.area.empty())
      ForEachOn([&](Mod& mod) {
        if (mod.level_enter) mod.level_enter(context, context.area);
      });
    r.area = context.area;
  }
  ForEachOn([&](Mod& mod) {
    if (mod.frame) mod.frame(context);
  });
  // Moved last, since the hooks above still use the context. Inside a hook LastFrame therefore
  // gives the boundary before this one.
  r.last = std::move(context);
}

void OnMenuBuild() {
  ForEachOn([](Mod& mod) {
    if (mod.menu_build) mod.menu_build();
  });
}

void OnSave(const std::string& save, const std::string& file) {
  ForEachOn([&](Mod& mod) {
    if (mod.save) mod.save(save, file);
  });
}

void OnLoad(const std::string& save, const std::string& file) {
  ForEachOn([&](Mod& mod) {
    if (mod.load) mod.load(save, file);
  });
}

const FrameContext& LastFrame() { return State().last; }

void RegisterBuiltins() {
  Registry& r = State();
  if (r.builtins_registered) return;
  r.builtins_registered = true;
  RegisterLevelSelect();
  RegisterSpeedrun();
  RegisterInfiniteLives();
}

void InstallBuiltins() {
  Registry& r = State();
  // Keeps a second call from adding OnBoundary to the clock again.
  if (r.builtins_installed) return;
  r.builtins_installed = true;
  RegisterBuiltins();
  for (const Entry& entry : r.entries)
    if (!entry.from_folder) CheckManifest(entry.mod);
  Services::Get().clock().AddBoundaryHook("mods", OnBoundary);
}

void ResetForTest() { State() = Registry(); }

}  // namespace qr::mods
