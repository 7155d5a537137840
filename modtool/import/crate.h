#pragma once
// Mod Crates as this tool reads them: where a crate's root is, its information file (keys and
// note lines) and the game settings its notes ask for. The crate is always a host folder here; a
// zipped crate is unpacked first.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qr::modimport::detail {

// The display name of the community tool that makes crates, as the refusals name it.
extern const char kCrateToolName[];

// "layer" followed by one or more ASCII digits and nothing else (compared as given).
bool IsLayerName(std::string_view lower_name);

// The crate's root: the folder itself, its one non-clutter subfolder, or "" for none. When a
// root is named and `has_layer` is given, it tells whether the root holds a layer folder; it is
// false in every other case.
std::string CrateRoot(const std::string& folder, bool* has_layer);

// Key lines of an information file: key (trimmed, ASCII lower case) -> value (trimmed); a later
// line of the same key wins.
std::map<std::string, std::string> ReadCrateInfo(std::string_view text);
// Note lines ("!" first), trimmed, empty ones dropped; at most 64, each cut to 1000 bytes.
std::vector<std::string> ReadCrateNotes(std::string_view text);
// The settings the notes ask the user to apply ("apply A, B and C"), first appearance first.
std::vector<std::string> RequestedSettings(const std::vector<std::string>& notes);

// A folder's own entries, sorted by name in byte order; an unreadable folder lists nothing. A
// symbolic link is neither a file nor a folder here: a crate never leads the tool outside the
// folder it was given.
struct FolderEntry {
  std::string name;
  bool folder = false;
  bool file = false;
};
// Whether the path itself is a symbolic link.
bool IsLink(const std::string& path);
std::vector<FolderEntry> ListEntries(const std::string& folder);

}  // namespace qr::modimport::detail
