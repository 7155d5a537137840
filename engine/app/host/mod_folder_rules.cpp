/*
 * Decides whether a folder may be used as a mod. CheckModFolder returns an empty string for yes
 * and otherwise the reason for refusal, going from the name to the manifest's text, its JSON and
 * its fields. It fills `read` on the way, so a refused folder can leave it partly filled.
 */
#include "engine/app/host/mod_folder_rules.h"

#include "engine/app/host/disc_tables.h"
#include "engine/app/host/mod_json.h"
#include "engine/base/escape.h"
#include "engine/base/whole_file.h"

namespace orvo::app {

// The permitted characters exclude dots and separators, so an id stays a single path component.
bool IsModId(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool ModEntrySkipped(const std::string& name, bool is_directory, bool is_link) {
  if (!is_directory || is_link) return true;
  const std::string lower = Lower(name);
  return lower.empty() || lower[0] == '.' || lower == "thumbs.db" || lower == "desktop.ini";
}

int ModKindIndex(const std::string& text) {
  if (text == "builtin") return 0;
  if (text == "disc") return 1;
  if (text == "language") return 2;
  return -1;
}

std::string CheckModFolder(const std::string& mods, const std::string& name,
                           const std::function<bool(const std::string&)>& is_builtin,
                           ModFolderRead* read) {
  // Must come first, because the name is joined into a path just below.
  if (!IsModId(name)) return "a mod's folder is named by its id: lower-case letters, digits and _ only";
  if (!orvo::file::ReadWholeBelow(mods, name + "/mod.json", kModJsonBytes, &read->text))
    return "no mod.json (or one over 1 MB)";
  json::Value* root = &read->root;
  std::string error;
  if (!mod_json::Parse(read->text, root, &error)) return "mod.json: " + error;
  if (root->kind != json::Value::Kind::Object) return "mod.json is not a JSON object";
  // A schema that is missing, or is not a whole number, such as the string "2", counts as 1.
  const uint64_t schema = root->Unsigned("schema", 1);
  if (schema != 1 && schema != 2)
    return "mod.json schema " + std::to_string(schema) + ": this game reads schemas 1 and 2";
  const std::string id = root->String("id", "");
  if (id != name)
    return "mod.json names id '" + orvo::text::EscapeControls(id) + "': it must be the folder's name, '" +
           name + "'";
  // Without a kind, schema 1 means builtin, while schema 2 gets "", which ModKindIndex answers
  // with -1.
  read->kind = ModKindIndex(root->String("kind", schema == 1 ? "builtin" : ""));
  if (read->kind < 0)
    return "mod.json kind '" + orvo::text::EscapeControls(root->String("kind", "")) +
           "': disc, language or builtin";
  // An empty function is allowed and skips this test. Kind 0 is refused here or just after, so
  // only disc and language mods reach the empty result.
  if (is_builtin && is_builtin(id)) {
    if (read->kind == 0) return "the built-in " + id + "'s manifest: the built-in is compiled into the game";
    return "the id " + id + " is a built-in mod's";
  }
  if (read->kind == 0) return "kind builtin: this game has no built-in mod '" + id + "'";
  return "";
}

}  // namespace orvo::app
