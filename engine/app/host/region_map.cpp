/*
 * Keeps a fixed table of disc releases and a registry of address maps for the releases that need
 * one, and tells whether a given disc can be played. A map arrives either parsed, through
 * AddRegionMap, or as a text that waits unparsed on the pending list until FindRegionMap asks for
 * its serial. Table rows, pending texts and parsed maps all meet on the serial as SerialKey spells
 * it. The registry and the pending list are shared by the whole program and last until
 * ClearRegionMaps.
 */
#include "engine/app/host/region_map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/app/host/json.h"
#include "engine/base/failure.h"
#include "engine/base/notice.h"
#include "engine/base/whole_file.h"
#include "engine/hash/sha256.h"

namespace orvo::app {
namespace {

using json::Value;

constexpr size_t kSerialScanBytes = 1024;

// Exactly one of `text` and `owned_text` is in use. `text` must stay null for an owned copy and
// not point into it: moving a short std::string can move its characters with the object, which
// would leave the pointer dangling when the list grows.
struct PendingMap {
  std::string serial;          // SerialKey form
  const char* text = nullptr;  // a text that outlives the registry, or null
  std::string owned_text;      // the text's own copy when `text` is null
};

// A local static is built on first use, so a map can be registered even while other static objects
// are still being set up.
std::vector<RegionMap>& Registry() {
  static std::vector<RegionMap> maps;
  return maps;
}

std::vector<PendingMap>& Pending() {
  static std::vector<PendingMap> pending;
  return pending;
}

using orvo::Fail;

// A value that reads as an unsigned number below 2^32.
bool ToU32(const Value* v, uint32_t* out) {
  // The bound is tested on the 64-bit number before the cast, so 0x100000000 is refused and not
  // cut down to 0.
  uint64_t n = 0;
  if (!v || !json::ToU64(*v, &n) || n > 0xFFFFFFFFull) return false;
  *out = uint32_t(n);
  return true;
}

// Ranges are gathered aside and one bad item refuses the whole list, leaving *out as it was. A
// missing list fails, unlike in ParsePairs, while an empty array passes.
bool ParseRanges(const Value* v, std::vector<RegionMap::Range>* out) {
  if (!v || v->kind != Value::Kind::Array) return false;
  std::vector<RegionMap::Range> ranges;
  ranges.reserve(v->items.size());
  for (const Value& item : v->items) {
    RegionMap::Range r;
    if (!ToU32(item.Field("pal"), &r.pal) || !ToU32(item.Field("other"), &r.other) ||
        !ToU32(item.Field("bytes"), &r.bytes))
      return false;
    ranges.push_back(r);
  }
  *out = std::move(ranges);
  return true;
}

// An absent list counts as empty and succeeds. On a bad item *out is left partly filled;
// ParseRegionMap can bear that because it fills a local map and drops it on failure.
bool ParsePairs(const Value* v, std::vector<std::pair<uint32_t, uint32_t>>* out) {
  out->clear();
  if (!v) return true;
  if (v->kind != Value::Kind::Array) return false;
  out->reserve(v->items.size());
  for (const Value& item : v->items) {
    std::pair<uint32_t, uint32_t> p;
    if (item.kind != Value::Kind::Array || item.items.size() != 2 || !ToU32(&item.items[0], &p.first) ||
        !ToU32(&item.items[1], &p.second))
      return false;
    out->push_back(p);
  }
  // Orders by the first number, then the second, whatever order the text used. Equal pairs are
  // kept.
  std::sort(out->begin(), out->end());
  return true;
}

std::vector<RegionEntry> MakeTable() {
  // All rows exist before any reference is taken; adding rows later with push_back could move them
  // and leave `pal`, `us` and `jp` dangling.
  std::vector<RegionEntry> rows(3);
  RegionEntry& pal = rows[0];
  pal.serial = "SLES-50000";
  pal.executable = "SLES_500.00";
  pal.region = DiscRegion::Pal;
  pal.disc_words = "the European disc";
  pal.native_hz = 50;
  pal.default_hz = 60;
  pal.offers_50hz = true;
  pal.entry_point = 0x00100008;
  pal.data_start = 0x002D9D90;
  pal.bss_start = 0x0030A480;
  pal.data_end = 0x003DB200;
  pal.code_start = 0x00100000;
  pal.code_end = 0x002D9D90;
  pal.elf_bytes = 2152836;
  pal.native = true;
  pal.note = "layout of the European executable; its SHA-256 is not measured yet";

  // The three data marks lie 0x380 below the European ones, so both spans have equal lengths in
  // the two releases: 0x306F0 bytes from data_start to bss_start and 0xD0D80 from there to
  // data_end. code_end stops 8 bytes short of data_start here, while in the European row the two
  // are equal.
  RegionEntry& us = rows[1];
  us.serial = "SLUS-20000";
  us.executable = "SLUS_200.00";
  us.region = DiscRegion::NtscU;
  us.disc_words = "the North American disc";
  us.native_hz = 60;
  us.default_hz = 60;
  us.offers_50hz = false;
  us.entry_point = 0x00100008;
  us.data_start = 0x002D9A10;
  us.bss_start = 0x0030A100;
  us.data_end = 0x003DAE80;
  us.code_start = 0x00100000;
  us.code_end = 0x002D9A08;
  us.elf_bytes = 2151940;
  us.map_file = "region_map_SLUS-20000.json";
  us.note = "layout of the North American executable; its SHA-256 is not measured yet";

  // The addresses and the file size keep their default 0, which stands for not known, so code
  // using this row must test for 0 first.
  RegionEntry& jp = rows[2];
  jp.serial = "SLPM-60000";
  jp.executable = "SLPM_600.00";
  jp.region = DiscRegion::NtscJ;
  jp.disc_words = "the Japanese disc";
  jp.native_hz = 60;
  jp.default_hz = 60;
  jp.offers_50hz = false;
  jp.map_file = "region_map_SLPM-60000.json";
  jp.note = "the Japanese executable's layout is not known";
  return rows;
}

// Takes either a text that stays where it is or a copy to own, never both. The serial is found
// before `copy` is moved from, since `text` may point into it and must not be used afterwards.
bool KeepPending(const char* in_place, std::string copy) {
  const char* text = in_place ? in_place : copy.c_str();
  const size_t length = in_place ? std::strlen(in_place) : copy.size();
  const std::string serial = SerialOfMapText(text, length);
  if (serial.empty()) return false;
  PendingMap p;
  p.serial = SerialKey(serial);
  p.text = in_place;
  if (!in_place) p.owned_text = std::move(copy);
  Pending().push_back(std::move(p));
  return true;
}

bool KeepInPlace(const char* text) { return AddRegionMapText(text); }
bool KeepCopy(const std::string& text) { return AddRegionMapText(text); }

}  // namespace

std::string SerialKey(const std::string& text) { return NormalSerial(text); }

// ---- Region table ----

const std::vector<RegionEntry>& RegionTable() {
  static const std::vector<RegionEntry> table = MakeTable();
  return table;
}

// Rows are compared as written, so the serial of a new row must already be in SerialKey form or it
// is never found. The pointer leads into the static table and stays valid for the rest of the run.
const RegionEntry* RegionEntryFor(const std::string& serial) {
  const std::string key = SerialKey(serial);
  for (const RegionEntry& row : RegionTable())
    if (row.serial == key) return &row;
  return nullptr;
}

// Suits rows that need a map: the sentence names map_file, which is empty in the native row.
// RegionNotPlayable filters that row out beforehand.
std::string RegionRefusal(const RegionEntry& row) {
  const std::string head = "This is " + row.disc_words + " (" + row.serial +
                           "). The port runs the European game's code and needs this disc's address "
                           "map, which has not been made yet: ";
  if (kRegionMapMakerBuilt) {
    return head +
           "run quillrun-modtool region-map --pal <the European disc> --disc <this disc> once, and "
           "put the map it writes (" +
           row.map_file + ") beside the game.";
  }
  return head + "this build cannot make one (the mod tool's region-map command is not built yet); "
                "a map made elsewhere goes beside the game as " +
         row.map_file + ".";
}

// A serial without a row also gives "", so an empty answer does not prove that the release is
// known.
std::string RegionNotPlayable(const std::string& serial) {
  const RegionEntry* row = RegionEntryFor(serial);
  if (!row || row->native || HasRegionMap(row->serial)) return std::string();
  return RegionRefusal(*row);
}

// ---- Reading maps ----

bool ParseRegionMap(const std::string& text, RegionMap* out, std::string* error) {
  Value root;
  std::string reason;
  if (!json::Parse(text, &root, &reason)) {
    if (error) *error = "the region map does not read: " + reason;
    return false;
  }
  const Value* kind = root.Field("kind");
  if (!kind || kind->kind != Value::Kind::String || kind->text != "region-map")
    return Fail(error, "not a region map (kind is not region-map)");

  // Everything is read into this local map and moved out at the very end, which is what keeps *out
  // untouched when a later check fails.
  RegionMap map;
  map.serial = SerialKey(root.Text("serial"));
  map.executable = Upper(root.Text("executable"));
  const Value* elf = root.Field("elf");
  const Value* image = root.Field("image");
  if (!elf || !image) return Fail(error, "the region map has no elf or image block");
  map.elf_sha256 = elf->Text("sha256");
  map.elf_bytes = elf->U64("bytes", 0);
  map.elf_entry = uint32_t(elf->U64("entry", 0));
  if (const Value* pal_elf = root.Field("pal_elf")) map.pal_elf_sha256 = pal_elf->Text("sha256");
  map.pal_start = uint32_t(image->U64("pal_start", 0));
  map.pal_bss_start = uint32_t(image->U64("pal_bss_start", 0));
  map.pal_end = uint32_t(image->U64("pal_end", 0));
  // Absent numbers were read as 0, so this check also catches missing fields. The range before the
  // bss must hold at least one byte, but the bss may be empty: start 0x1000, bss 0x2000, end
  // 0x2000 passes, while bss 0x1000 fails.
  if (map.elf_sha256.size() != 64 || map.pal_start == 0 || map.pal_start >= map.pal_bss_start ||
      map.pal_bss_start > map.pal_end)
    return Fail(error, "the region map's executable hash or PAL image range is missing");

  if (!ParseRanges(root.Field("segments"), &map.segments) || !ParseRanges(root.Field("bss"), &map.bss))
    return Fail(error, "the region map's segments do not read");

  const Value* pointers = root.Field("pointers");
  if (!pointers || pointers->kind != Value::Kind::Array) return Fail(error, "the region map has no pointers list");
  map.pointers.reserve(pointers->items.size());
  for (const Value& item : pointers->items) {
    uint32_t p = 0;
    if (!ToU32(&item, &p)) return Fail(error, "a pointer address of the region map does not read");
    map.pointers.push_back(p);
  }

  if (!ParsePairs(root.Field("code"), &map.code) || !ParsePairs(root.Field("data"), &map.data) ||
      !ParsePairs(root.Field("fills"), &map.fills))
    return Fail(error, "the region map's address pairs do not read");

  map.schema = uint32_t(root.U64("schema", 1));

  // The names list may be absent, but once present it must be an array in which each item has both
  // spellings.
  if (const Value* names = root.Field("names")) {
    if (names->kind != Value::Kind::Array) return Fail(error, "the region map's names do not read");
    for (const Value& item : names->items) {
      RegionMap::Name n;
      n.pal = item.Text("pal");
      n.other = item.Text("other");
      // An address that is missing or does not read becomes 0 and does not refuse the map.
      if (!ToU32(item.Field("at"), &n.at)) n.at = 0;
      if (n.pal.empty() || n.other.empty()) return Fail(error, "a name of the region map has no pal or other spelling");
      map.names.push_back(std::move(n));
    }
  }

  *out = std::move(map);
  return true;
}

bool LoadRegionMap(const std::string& path, RegionMap* map, std::string* error) {
  std::string text;
  if (!orvo::file::ReadWhole(path, kMaxTableFileBytes, &text, error)) return false;
  RegionMap read;
  if (!ParseRegionMap(text, &read, error)) return false;
  // The parser knows nothing of files and leaves `source` empty, so it is set here before the
  // result is handed over.
  read.source = path;
  *map = std::move(read);
  return true;
}

// A plain text search, not a JSON parse: it takes the first "serial" in the window at whatever
// depth, and does not interpret escapes. The closing quote must also lie within the window, so a
// map text should name its serial early.
std::string SerialOfMapText(const char* text, size_t length) {
  if (!text) return std::string();
  size_t limit = std::min(length, kSerialScanBytes);
  // A NUL ends the window early, so bytes behind a terminator are not searched.
  if (const void* nul = std::memchr(text, '\0', limit)) limit = size_t(static_cast<const char*>(nul) - text);
  const std::string window(text, limit);
  const size_t key = window.find("\"serial\"");
  if (key == std::string::npos) return std::string();
  // The 8 skips the key with its quotes. In {"serial": "SLUS-20000"} the key is at 1, the colon at
  // 9 and the value's quotes at 11 and 22, so 10 characters are taken from 12.
  const size_t colon = window.find(':', key + 8);
  if (colon == std::string::npos) return std::string();
  const size_t open = window.find('"', colon + 1);
  if (open == std::string::npos) return std::string();
  const size_t close = window.find('"', open + 1);
  if (close == std::string::npos) return std::string();
  return window.substr(open + 1, close - open - 1);
}

// ---- Registry ----

void AddRegionMap(const RegionMap& map) {
  // One serial may have several maps with different digests. A replacement keeps its place in the
  // list, so the order FindRegionMap searches in does not change.
  for (RegionMap& m : Registry()) {
    if (m.serial == map.serial && m.elf_sha256 == map.elf_sha256) {
      m = map;
      return;
    }
  }
  Registry().push_back(map);
}

bool AddRegionMapText(const char* text) { return text && KeepPending(text, std::string()); }

bool AddRegionMapText(const std::string& text) { return KeepPending(nullptr, text); }

void ParsePendingRegionMaps(const std::string& serial) {
  const std::string key = SerialKey(serial);
  std::vector<PendingMap>& pending = Pending();
  // Take the matching texts off the list first: registering never adds pending texts, but the
  // list must not be walked while it changes.
  std::vector<PendingMap> taken;
  std::vector<PendingMap> kept;
  // Both vectors are lvalues of one type, so the conditional picks the vector itself and push_back
  // fills it. An empty key takes every text.
  for (PendingMap& p : pending) (key.empty() || p.serial == key ? taken : kept).push_back(std::move(p));
  pending = std::move(kept);
  for (const PendingMap& p : taken) {
    RegionMap map;
    std::string error;
    // The text has already left the pending list, so a bad one is reported once and not tried
    // again by later lookups. An in-place text is first read in full here, so it must still exist.
    if (ParseRegionMap(p.text ? std::string(p.text) : p.owned_text, &map, &error))
      AddRegionMap(map);
    else
      orvo::notice::User("region", "a region map does not read: %s", error.c_str());
  }
}

const std::vector<RegionMap>& RegionMaps() { return Registry(); }

// The result points into the registry vector. Registering another map may move the elements and
// ClearRegionMaps destroys them, so use the pointer before either happens.
const RegionMap* FindRegionMap(const std::string& serial, const std::string& sha256) {
  const std::string key = SerialKey(serial);
  if (!Pending().empty()) ParsePendingRegionMaps(key);
  for (const RegionMap& m : Registry())
    if ((key.empty() || m.serial == key) && m.elf_sha256 == sha256) return &m;
  return nullptr;
}

// Unlike in FindRegionMap, an empty serial is no wildcard here. A pending text counts before it is
// parsed, so the answer can turn from true to false once that text fails to read.
bool HasRegionMap(const std::string& serial) {
  const std::string key = SerialKey(serial);
  for (const RegionMap& m : Registry())
    if (m.serial == key) return true;
  for (const PendingMap& p : Pending())
    if (p.serial == key) return true;
  return false;
}

void ClearRegionMaps() {
  Registry().clear();
  Pending().clear();
}

void InstallRegionMapReader() {
  RegionMapReader reader;
  reader.keep_in_place = &KeepInPlace;
  reader.keep_copy = &KeepCopy;
  SetRegionMapReader(reader);
}

std::string Sha256OfBytes(const std::vector<uint8_t>& bytes) {
  return orvo::hash::Sha256::HexOf(bytes.data(), bytes.size());
}

}  // namespace orvo::app
