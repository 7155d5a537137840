/*
 * Holds the compiled-in mod.json texts and hands one out by id. Each row pairs an id with a raw
 * string literal, so JSON quotes and line breaks stand unescaped, and a text must not contain a
 * closing parenthesis followed at once by a double quote, which would end the literal.
 * InstallBuiltins in registry.cpp looks up the text of each entry that is not from a folder and
 * compares its id, name and version with the registered ones. A change to one of those three here
 * therefore needs the same change where the mod is registered, or start-up logs a disagreement.
 */
#include "hle/mods/manifests.h"

namespace qr::mods {

// The arabic pack's "sha256" is the SHA-256 of its translation, tools/text/arabic.tsv; this tree
// holds no translation yet, so it is empty.
const ManifestRow qr_mod_manifests[] = {
    {"arabic", R"({
  "schema": 2,
  "id": "arabic",
  "kind": "language",
  "name": "arabic",
  "author": "Quillrun",
  "version": "1.1.0",
  "description": "The game's texts in Arabic: our translation (tools/text/arabic.tsv) drawn right to left with our own Arabic glyphs in the game's lettering style (tools/font). A language pack, not a mod: it is offered as a text language in the game's options and the launcher's Settings whenever it is in the mods folder; the speech is the speech language's. Holds no disc data.",
  "source": {"kind": "repo", "artefact": "tools/text/arabic.tsv", "sha256": ""},
  "base": {"region": "PAL", "executable": "SLES_500.00"},
  "files": [],
  "language": {"id": "arabic", "label": "arabic", "text_bank": "data/arabic.bank", "font": "data/arabic.font", "direction": "rtl"}
}
)"},
    {"infinite_lives", R"({
  "id": "infinite_lives",
  "name": "infinite lives",
  "version": "1.0.0",
  "description": "Options > Mods > infinite lives : off | on. While it is on a death costs no life: where the played character's death script takes one (AddLivesCommand) the game asks the platform (Platform::System::InfiniteLives) and takes none, so the lives shown stay as they are and the checkpoint restart after a death never ends in a game over. Lives given still count (a hundred mirlo fruit, an extra life). Switched off, the count goes on from where it is. Saves made with it on go to the -mods card.",
  "hooks": [],
  "settings": {},
  "api": "c",
  "source": "platform/orvorun/host/mod_infinite_lives"
}
)"},
    {"level_select", R"({
  "id": "level_select",
  "name": "level select",
  "version": "1.0.0",
  "description": "Options > Mods > level select: one row that opens the list at once (no off / on switch; the mod counts as on for the session the moment the list opens). Every level, boss and area of the game (docs/COMPLETION_MAP.md's 26 rows by display name) started through the game's own saved-level path (GameController::WarpToChunk: the progress taken as a save would, the chunk and the character written over it, the level loaded as a save's would be). Saves made with it on go to the -mods card.",
  "hooks": ["menu_build"],
  "page": "level select",
  "settings": {},
  "api": "c",
  "source": "platform/orvorun/host/mod_level_select"
}
)"},
    {"speedrun", R"({
  "id": "speedrun",
  "name": "speedrun mode",
  "version": "1.0.0",
  "description": "An in-game timer in the game's font: real time (RTA) and in-game time (IGT: the frames the game is Playing or Watching -- loads, menus and the pause stop it), splits on every level entry and exit written into the pad-log recording (`# split` lines) so a run is verifiable; practice save states on a ring of 8 slots (F9 save, F10 load the newest, F11 the one before; separate from the engine's F5/F8), F12 = reset to run start.",
  "hooks": ["frame", "level_enter", "level_exit", "save", "load"],
  "page": "speedrun",
  "settings": {"slots": 8, "keys": {"save": "F9", "load": "F10", "older": "F11", "reset": "F12"}},
  "api": "c",
  "source": "platform/orvorun/host/mod_speedrun"
}
)"},
};

// The division works only in this file, where the initialiser has fixed the array's size; the
// header declares the array without a bound. Adding a row raises the count by itself: with the
// four rows above it is 4. The header's extern declarations also give these const objects external
// linkage, which namespace-scope constants otherwise lack.
const uint32_t qr_mod_manifest_count = sizeof(qr_mod_manifests) / sizeof(qr_mod_manifests[0]);

// Returns a copy of the text. The compare is by content, exact and with case, so "Speedrun" finds
// nothing while "speedrun" finds the last row.
std::string Manifest(const std::string& id) {
  for (uint32_t i = 0; i < qr_mod_manifest_count; ++i)
    if (id == qr_mod_manifests[i].id) return qr_mod_manifests[i].json;
  return "";
}

}  // namespace qr::mods
