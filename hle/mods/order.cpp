/*
 * Decides the order in which folder mods' disc layers are applied and keeps the figures the disc
 * volume reports back. SetOrder filters the setting's text into an explicit list, Order completes
 * it from the registry on every call, and DiscLayers narrows that to the mods that are on and have
 * disc files. The list, the disc's region and the overlay figures share one OrderState. SetOrder
 * judges tokens by the entries and packs known at that moment, so the folder scan has to come
 * before it.
 */
#include "hle/mods/order.h"

#include <algorithm>
#include <cstdio>

#include "engine/base/notice.h"
#include "engine/app/host/disc_tables.h"
#include "engine/base/escape.h"
#include "engine/base/whole_file.h"
#include "engine/config/settings_file.h"
#include "hle/mods/folders.h"
#include "hle/mods/registry.h"

namespace qr::mods {
namespace {

constexpr uint64_t kSettingsBytes = 1048576;

struct OrderState {
  std::vector<std::string> explicit_order;
  std::string region;
  std::vector<std::string> overlay_names;
  uint32_t overlay_changed = 0;
  std::function<uint64_t()> overlay_reads;
};

OrderState& State() {
  static OrderState state;
  return state;
}

bool IsPack(const std::string& id) {
  for (const Info& pack : LanguagePacks())
    if (pack.id == id) return true;
  return false;
}

// The pointer goes into the registry's vector, so it must not be kept across a registration.
// Built-ins give null, which keeps them out of the order.
const Entry* FolderMod(const std::string& id) {
  const int32_t i = IndexOf(id);
  if (i < 0 || !Entries()[size_t(i)].from_folder) return nullptr;
  return &Entries()[size_t(i)];
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// mods.order without the packs' ids; the key is left alone when it holds none.
void DropPacksFromOrder(const std::string& path, const std::vector<Info>& packs) {
  std::string text, value;
  if (!orvo::file::ReadWhole(path, kSettingsBytes, &text)) return;
  if (!orvo::SettingsFile::GetFromText(text, "mods.order", &value)) return;
  std::vector<std::string> kept;
  bool dropped = false;
  for (const std::string& token : OrderTokens(value)) {
    const bool pack = std::any_of(packs.begin(), packs.end(), [&](const Info& p) { return p.id == token; });
    if (pack) dropped = true;
    else kept.push_back(token);
  }
  if (!dropped) return;
  std::string error;
  // "arabic, b_mod" becomes "b_mod"; "arabic" alone leaves nothing, and the key is removed rather
  // than set to an empty text.
  const bool ok = kept.empty() ? orvo::SettingsFile::Remove(path, "mods.order", &error)
                               : orvo::SettingsFile::Set(path, "mods.order", Join(kept, ","), &error);
  if (!ok)
    orvo::notice::Textf("[quillrun] mods: %s: mods.order not rewritten: %s\n", path.c_str(), error.c_str());
}

}  // namespace

std::vector<std::string> OrderTokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  for (size_t i = 0; i <= text.size(); ++i) {
    // The loop runs one step past the end and reads a blank there, so the last token is pushed
    // without a second copy of that code. "b_mod, a_mod;" gives b_mod and a_mod.
    const char c = i < text.size() ? text[i] : ' ';
    if (c != '\t' && c != ' ' && c != ',' && c != ';') {
      token += c;
      continue;
    }
    if (!token.empty()) tokens.push_back(token);
    token.clear();
  }
  return tokens;
}

void SetOrder(const std::string& text) {
  std::vector<std::string>& order = State().explicit_order;
  order.clear();
  for (const std::string& token : OrderTokens(text)) {
    const std::string shown = orvo::text::EscapeControls(token);
    if (IsPack(token)) {
      orvo::notice::Textf("[quillrun] mods: mods.order names '%s', a language pack (not a mod: it has no "
                   "place in the order): ignored\n",
                   shown.c_str());
    } else if (FolderMod(token)) {
      // The first mention fixes the place: "b,a,b" gives b, a.
      if (std::find(order.begin(), order.end(), token) == order.end()) order.push_back(token);
    } else {
      orvo::notice::Textf("[quillrun] mods: mods.order names '%s', which is not a mod of the mods folder: "
                   "ignored\n",
                   shown.c_str());
    }
  }
}

std::vector<std::string> Order() {
  std::vector<std::string> order;
  // Ids are looked up again because the entries may have changed since SetOrder; an id whose mod
  // is gone is skipped but stays in the explicit list.
  for (const std::string& id : State().explicit_order)
    if (FolderMod(id)) order.push_back(id);
  std::vector<std::string> rest;
  for (const Entry& e : Entries())
    if (e.from_folder && std::find(order.begin(), order.end(), e.mod.id) == order.end())
      rest.push_back(e.mod.id);
  // The sort makes the rest independent of registration order. With a_mod, b_mod and c_mod present
  // and only c_mod named, the result is c_mod, a_mod, b_mod.
  std::sort(rest.begin(), rest.end());
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

std::vector<DiscLayer> DiscLayers() {
  std::vector<DiscLayer> layers;
  for (const std::string& id : Order()) {
    const Entry* e = FolderMod(id);
    // A mod that is off keeps its place in Order and just adds no layer.
    if (e && e->enabled && e->info.has_disc) layers.push_back({id, e->info.folder});
  }
  return layers;
}

void NoteOverlay(const std::vector<std::string>& names, uint32_t changed,
                 std::function<uint64_t()> reads) {
  OrderState& s = State();
  s.overlay_names = names;
  s.overlay_changed = changed;
  s.overlay_reads = std::move(reads);
}

const std::vector<std::string>& OverlayNames() { return State().overlay_names; }

void ForgetOverlay() { NoteOverlay({}, 0, nullptr); }

std::string CensusRow() {
  const OrderState& s = State();
  // The counter is called when the row is made, so whatever it captures must live until
  // NoteOverlay or ForgetOverlay replaces it.
  const uint64_t reads = s.overlay_reads ? s.overlay_reads() : 0;
  return "mods=" + std::to_string(s.overlay_names.size()) + ":" + std::to_string(s.overlay_changed) +
         ":" + std::to_string(reads);
}

std::string DescribeFolders() {
  std::vector<const Entry*> mods;
  for (const Entry& e : Entries())
    if (e.from_folder) mods.push_back(&e);
  // Sorting pointers leaves the registry's own order as it was, on which page rows and the order
  // of hook calls depend.
  std::sort(mods.begin(), mods.end(), [](const Entry* a, const Entry* b) { return a->mod.id < b->mod.id; });
  std::string line = "mods: " + std::to_string(mods.size()) + (mods.size() == 1 ? " folder" : " folders");
  if (!mods.empty()) {
    std::vector<std::string> items;
    for (const Entry* e : mods)
      items.push_back(e->mod.id + " " + KindName(e->info.kind) + " " + (e->enabled ? "on" : "off"));
    line += " (" + Join(items, ", ") + ")";
  }
  std::vector<std::string> layers;
  // Lists the layers, not Order(), so a mod that is off appears in the brackets but not after
  // "order:".
  for (const DiscLayer& layer : DiscLayers()) layers.push_back(layer.id);
  line += ", order: " + (layers.empty() ? std::string("none") : Join(layers, ","));
  const std::vector<Info> packs = LanguagePacks();
  if (!packs.empty()) {
    line += "; language packs (not mods):";
    for (const Info& pack : packs) line += " " + pack.id;
  }
  return line;
}

void DropPackKeys(const std::string& settings_path) {
  const std::vector<Info> packs = LanguagePacks();
  if (settings_path.empty() || packs.empty()) return;
  for (const Info& pack : packs) {
    std::string error;
    if (!orvo::SettingsFile::Remove(settings_path, "mods." + pack.id + ".enabled", &error))
      orvo::notice::Textf("[quillrun] mods: %s: mods.%s.enabled not removed: %s\n",
                   settings_path.c_str(), pack.id.c_str(), error.c_str());
  }
  DropPacksFromOrder(settings_path, packs);
}

void SetDiscRegion(const std::string& name) { State().region = name; }

const std::string& DiscRegion() { return State().region; }

std::string RegionDisc(const std::string& name) {
  const std::string upper = orvo::app::Upper(name);
  if (upper == "PAL") return "the European disc";
  if (upper == "NTSC-U") return "the North American disc";
  if (upper == "NTSC-J") return "the Japanese disc";
  return "";
}

bool OtherRegion(const std::string& name) {
  // An unknown name on either side gives "" and the answer false, so a missing region does not
  // count as a mismatch. "pal" against "PAL" is false, "NTSC-J" against "PAL" is true.
  const std::string mod = RegionDisc(name), disc = RegionDisc(DiscRegion());
  return !mod.empty() && !disc.empty() && mod != disc;
}

void ResetOrderForTest() { State() = OrderState(); }

}  // namespace qr::mods
