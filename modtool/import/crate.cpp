/*
 * Finds the top folder of a mod crate on the host and turns its information text into keys, notes
 * and requested settings, writing nothing to disk. CrateRoot judges a folder by what ListEntries
 * reports about its direct children. The two text readers share one line splitter and tell their
 * lines apart by a leading "!". RequestedSettings works on the notes that ReadCrateNotes returns,
 * not on the raw text.
 */
#include "modtool/import/crate.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "modtool/formats/files.h"
#include "modtool/import/disc_view.h"

namespace qr::modimport::detail {

const char kCrateToolName[] = "CrateTool";

namespace {

constexpr size_t kMaxNotes = 64;
constexpr size_t kMaxNoteBytes = 1000;

bool Alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// `word` must already be lower case, since `text` alone is lowered. The bound on `at` comes first
// because `text.size() - at` is unsigned and would wrap.
bool StartsNoCase(std::string_view text, size_t at, std::string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  return Lower(text.substr(at, word.size())) == word;
}

// The information text as lines: a leading byte-order mark skipped, cut at LF, a CR ending a
// line dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  if (text.size() >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB &&
      uint8_t(text[2]) == 0xBF)
    text.remove_prefix(3);
  // Views into the caller's text, which must outlive them. Text ending in LF gives no extra empty
  // line: "a\n\nb\n" gives "a", "" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool LooksLikeRoot(const std::string& folder, bool* has_layer) {
  bool root = false;
  bool layer = false;
  for (const auto& e : ListEntries(folder)) {
    const std::string lower = Lower(e.name);
    if (e.file && lower == "modcrateinfo.txt") root = true;
    if (e.folder && IsLayerName(lower)) root = layer = true;
  }
  if (has_layer != nullptr) *has_layer = layer;
  return root;
}

}  // namespace

std::vector<FolderEntry> ListEntries(const std::string& folder) {
  std::vector<FolderEntry> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(io::Path(folder), ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    FolderEntry e;
    e.name = io::Utf8(it->path().filename());
    std::error_code kind_error;
    // Asks about the link itself rather than its target, so a link ends up with both flags false
    // but is still listed.
    const auto status = std::filesystem::symlink_status(it->path(), kind_error);
    e.folder = !kind_error && std::filesystem::is_directory(status);
    e.file = !kind_error && std::filesystem::is_regular_file(status);
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return out;
}

bool IsLink(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(io::Path(path), ec));
}

bool IsLayerName(std::string_view name) {
  if (name.size() < 6 || name.substr(0, 5) != "layer") return false;
  for (char c : name.substr(5))
    if (c < '0' || c > '9') return false;
  return true;
}

std::string CrateRoot(const std::string& folder, bool* has_layer) {
  if (has_layer != nullptr) *has_layer = false;
  if (LooksLikeRoot(folder, has_layer)) return folder;
  if (has_layer != nullptr) *has_layer = false;
  std::vector<std::string> subfolders;
  for (const auto& e : ListEntries(folder))
    if (e.folder && !io::HostClutter(e.name)) subfolders.push_back(e.name);
  // With two or more candidates the choice would be ambiguous, so none is taken; the search goes
  // one level down and no deeper.
  if (subfolders.size() == 1) {
    const std::string sub = io::Join(folder, subfolders[0]);
    if (LooksLikeRoot(sub, has_layer)) return sub;
  }
  if (has_layer != nullptr) *has_layer = false;
  return "";
}

std::map<std::string, std::string> ReadCrateInfo(std::string_view text) {
  std::map<std::string, std::string> info;
  for (std::string_view line : Lines(text)) {
    if (!line.empty() && line[0] == '!') continue;
    // The first "=" splits, so a value may hold more of them: "Name = A=B" stores "A=B" under
    // "name".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    info[Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
  }
  return info;
}

std::vector<std::string> ReadCrateNotes(std::string_view text) {
  std::vector<std::string> notes;
  for (std::string_view line : Lines(text)) {
    if (line.empty() || line[0] != '!') continue;
    std::string note = Trim(line.substr(1));
    if (note.empty()) continue;
    if (notes.size() >= kMaxNotes) break;
    if (note.size() > kMaxNoteBytes) note.resize(kMaxNoteBytes);
    notes.push_back(std::move(note));
  }
  return notes;
}

// Takes the first "apply " that starts a word, cuts the phrase at punctuation and splits it at
// commas and "and". "Please apply Fast Load, Big Font and 60 FPS!" gives "Fast Load", "Big Font"
// and "60 FPS".
std::vector<std::string> RequestedSettings(const std::vector<std::string>& notes) {
  std::vector<std::string> result;
  for (const std::string& note : notes) {
    const std::string lower = Lower(note);
    size_t at = std::string::npos;
    for (size_t from = 0;;) {
      const size_t hit = lower.find("apply ", from);
      if (hit == std::string::npos) break;
      // Passes over words that merely end in it, such as "reapply ".
      if (hit == 0 || !Alnum(lower[hit - 1])) {
        at = hit;
        break;
      }
      from = hit + 1;
    }
    if (at == std::string::npos) continue;
    // `at` was found in the lowered copy but indexes the original, which keeps the capitals tested
    // below; this relies on lowering keeping byte positions.
    std::string_view rest = std::string_view(note).substr(at + 6);
    rest = rest.substr(0, rest.find_first_of("!.:;?"));
    std::vector<std::string> items;
    std::string current;
    bool item_start = true;  // at the very start or right after ","
    for (size_t i = 0; i < rest.size();) {
      // Handles "A,and B", where no space precedes the word; "A, and B" is split by the " and "
      // test below and leaves an empty item that is dropped later.
      if (item_start && StartsNoCase(rest, i, "and ")) {
        items.push_back(current);
        current.clear();
        i += 4;
        item_start = false;
        continue;
      }
      item_start = false;
      if (rest[i] == ',') {
        items.push_back(current);
        current.clear();
        ++i;
        item_start = true;
        continue;
      }
      if (StartsNoCase(rest, i, " and ")) {
        items.push_back(current);
        current.clear();
        i += 5;
        continue;
      }
      current += rest[i++];
    }
    items.push_back(current);
    for (const std::string& raw : items) {
      const std::string item = Trim(raw);
      if (item.empty()) continue;
      const char c = item[0];
      // A setting name starts with a capital or a digit, so "apply the patch" asks for nothing.
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) continue;
      if (std::find(result.begin(), result.end(), item) == result.end()) result.push_back(item);
    }
  }
  return result;
}

}  // namespace qr::modimport::detail
