#pragma once
// The rules by which the game program's mod scan takes or skips an entry of the mods folder,
// shared with the mod tool so that its verify says what the game will do with a folder. A mod's
// folder is named by its id and holds a mod.json (read within 1 MiB below the mods folder,
// component by component and never through a symbolic link, and only as a regular file) that
// names that id, a schema the game reads and a kind. The folder and its mod.json are outside
// input; reasons escape the control bytes of any text they quote. No state; any thread.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/app/host/json.h"

namespace orvo::app {

inline constexpr uint64_t kModJsonBytes = 1048576;  // mod.json at most

// The folder-name rule: 1 to 64 of a-z, 0-9 and "_".
bool IsModId(const std::string& name);

// Whether the scan passes over an entry without a word: no folder, a symbolic link, a hidden
// name (a leading "."), "thumbs.db" or "desktop.ini" in any letter case.
bool ModEntrySkipped(const std::string& name, bool is_directory, bool is_link);

// The index of a mod.json kind: "builtin" 0, "disc" 1, "language" 2 (exact); -1 for any other.
int ModKindIndex(const std::string& text);

struct ModFolderRead {
  json::Value root;   // its mod.json
  std::string text;   // the mod.json text
  int kind = -1;      // ModKindIndex of its kind
};

// The first failing check of the entry `name` of the mods folder `mods`, as its one-line reason,
// or "" when the game takes it as a mod or language pack (then `read` holds its mod.json).
// `is_builtin` tells whether an id is one of the game's built-in mods.
std::string CheckModFolder(const std::string& mods, const std::string& name,
                           const std::function<bool(const std::string&)>& is_builtin,
                           ModFolderRead* read);

}  // namespace orvo::app
