// The order disc mods are laid over the disc in (the setting mods.order, then the other folder
// mods by id), the layers the disc volume builds from it, the census figures the volume reports
// back, the one-line descriptions of the mods folder and of the census, the removal of language
// packs from the settings file's mod keys, and the phrases naming the disc releases.
//
// mods.order and the settings file are outside input: a token that names no folder disc mod costs
// only that token (with its line, its control bytes escaped), and the settings file is read
// within 1 MiB. Game thread only; no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qr::mods {

// A layer to lay: the mod's id and its folder (whose "disc" folder holds the layer's files).
struct DiscLayer {
  std::string id;
  std::string folder;
};

// The ids of a mods.order text: runs of anything but tab, blank, "," and ";" (empty ones dropped).
std::vector<std::string> OrderTokens(const std::string& text);

// Replaces the explicit order: folder disc mods in the order named, repeats dropped silently;
// a language pack's id or any other name is left out with its line.
void SetOrder(const std::string& text);
// The explicit order, then every other folder disc mod by id (bytewise).
std::vector<std::string> Order();
// For each id of Order(): the mod when it is on and has a "disc" folder.
std::vector<DiscLayer> DiscLayers();

// The disc volume's report: the applied mod layers' names, the changed-file count and a read
// counter (taken in place of the one before); the volume's destructor notes nothing, 0, none.
void NoteOverlay(const std::vector<std::string>& names, uint32_t changed,
                 std::function<uint64_t()> reads);
// The noted layer names (List gives each mod its position among them).
const std::vector<std::string>& OverlayNames();
// Forgets the census figures (each folder scan does).
void ForgetOverlay();
// "mods=<layers>:<changed files>:<composed reads>"; mods=0:0:0 before a volume reported.
std::string CensusRow();
// "mods: 2 folders (a_mod disc on, b_mod disc off), order: a_mod; language packs (not mods): ar".
std::string DescribeFolders();

// Removes every language pack's mods.<id>.enabled from the settings file and its id from
// mods.order (rewritten with "," and no blanks, or removed when nothing is left; left as it was
// when nothing was dropped). Nothing for an empty path or without packs. Failures are logged.
void DropPackKeys(const std::string& settings_path);

// The disc's region name as start-up gives it ("PAL", "NTSC-U", "NTSC-J", "unknown region" or "").
void SetDiscRegion(const std::string& name);
const std::string& DiscRegion();
// "the European disc", "the North American disc", "the Japanese disc" (the name's letters read
// without case), else "".
std::string RegionDisc(const std::string& name);
// The region named is another release than the disc's (both known and different).
bool OtherRegion(const std::string& name);

// Forgets the order, the region and the census figures. Tests only.
void ResetOrderForTest();

}  // namespace qr::mods
