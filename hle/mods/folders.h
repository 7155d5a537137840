// The mods folder: one folder per mod, named by its id, holding mod.json and, for a disc mod, a
// folder "disc" with the files laid over the disc. The scan registers each valid disc mod (off,
// switchable, no hooks) and keeps each language pack in a list of its own; every other folder is
// skipped with one line saying why. It also reads a mod's or pack's files for the other parts
// and lists the descriptions of all mods.
//
// Mod folders are outside input. mod.json is read within 1 MiB and a mod's file within 512 MiB,
// each opened component by component below its mod's folder without following a symbolic link
// (a link reads as missing), and only as a regular file (a FIFO or device reads as missing, so a
// scan never blocks). An entry of the mods folder that is itself a link is skipped like any
// other non-folder. A failure costs only that folder. Texts of a folder's name or its mod.json
// that a line prints have their control bytes escaped. Game thread only; no lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/host/json.h"
#include "engine/app/host/mod_folder_rules.h"
#include "hle/mods/registry.h"

namespace qr::mods {

inline constexpr uint64_t kModJsonBytes = orvo::app::kModJsonBytes;  // mod.json at most
inline constexpr uint64_t kModFileBytes = 536870912;  // a file read for a mod at most (512 MiB)

// Scans the folder (removing the folder mods and packs of any earlier scan; the built-ins stay
// with their states) and returns the number of disc mods registered. An empty path or one that
// is not a folder registers nothing, silently.
uint32_t ScanFolder(const std::string& path);
std::vector<Info> LanguagePacks();
const std::string& Folder();  // the path of the latest scan

// A file of a folder mod or language pack, by a path inside its folder ("/" or "\" between
// parts; "." and empty parts dropped; "..", ":", a leading separator or nothing left refused).
// `out` is emptied first. False with the reason in `error` (when given).
[[nodiscard]] bool ReadModFile(const std::string& id, const std::string& path,
                               std::vector<uint8_t>* out, std::string* error = nullptr);

// One description per registered mod: the built-ins in registry order, then the folder mods by
// id. Rebuilt on every call.
std::vector<Info> List();
// The List record of that id; false (the record untouched) when none or `out` is null.
bool FindInfo(const std::string& id, Info* out);

// "disc", "language" and "builtin" (exact); `known` false for anything else.
Kind KindOf(const std::string& text, bool* known);
// Fills the description from a mod.json object by the reading rules; never fails.
void FillInfo(const orvo::app::json::Value& object, Info* info);
// The folder-name rule: 1 to 64 of a-z, 0-9 and "_" (the rules shared with the mod tool).
using orvo::app::IsModId;

// Forgets the packs and the folder. Tests only (with ResetForTest of the registry).
void ResetFoldersForTest();

}  // namespace qr::mods
