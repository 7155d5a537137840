/*
 * Holds four process-wide slots: lists of the files on a disc, known dumps, known programs and one
 * region map reader. A table arrives as JSON text through LoadDiscTable or RegisterDiscTable,
 * which asks DiscTableKind what it is, parses it into local records and registers them only once
 * the whole text has passed. Serials, paths and digests are brought to one spelling while parsing,
 * because the registries replace entries by plain comparison of a key. Nothing here takes a lock,
 * so registration must not overlap with reads on another thread.
 */
#include "engine/app/host/disc_tables.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/app/host/json.h"
#include "engine/base/failure.h"
#include "engine/base/whole_file.h"

namespace orvo::app {
namespace {

// A function-local static is built on first use, so a registration made while other globals are
// still being constructed finds a ready vector. The other registries follow the same pattern.
std::vector<RetailManifest>& ManifestRegistry() {
  static std::vector<RetailManifest> registry;
  return registry;
}

std::vector<KnownDump>& DumpRegistry() {
  static std::vector<KnownDump> registry;
  return registry;
}

std::vector<KnownProgram>& ProgramRegistry() {
  static std::vector<KnownProgram> registry;
  return registry;
}

RegionMapReader& RegionMapReaderSlot() {
  static RegionMapReader reader;
  return reader;
}

using orvo::Fail;

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The quick look for "kind": "<value>" inside the first 512 bytes.
bool QuickKind(const std::string& text, std::string* kind) {
  // Every index below is checked against this limit, so a value that runs past the window makes
  // the look fail and DiscTableKind falls back to a full parse.
  const size_t limit = std::min<size_t>(text.size(), 512);
  const std::string window = text.substr(0, limit);
  const size_t at = window.find("\"kind\"");
  if (at == std::string::npos) return false;
  // Six is the length of the word with both its quotes. In {"kind": "files"} the match is at 1,
  // the colon at 7, the opening quote at 9, and the value spans 10 to 14.
  size_t p = at + 6;
  auto skip = [&] {
    while (p < limit && (window[p] == ' ' || window[p] == '\t' || window[p] == '\r' || window[p] == '\n')) ++p;
  };
  skip();
  if (p >= limit || window[p] != ':') return false;
  ++p;
  skip();
  if (p >= limit || window[p] != '"') return false;
  const size_t open = p + 1;
  const size_t close = window.find('"', open);
  if (close == std::string::npos) return false;
  const std::string value = window.substr(open, close - open);
  // The search for the closing quote knows nothing of escapes and could stop at an escaped quote,
  // so a value with a backslash is left to the real parser.
  if (value.find('\\') != std::string::npos) return false;
  *kind = value;
  return true;
}

// A "bytes" member that is a number of zero or more, truncated.
bool NonNegativeNumber(const json::Value* v, uint64_t* out) {
  // A missing field arrives here as null and is refused. U64 with a default of 0 would instead let
  // a file without a size pass as an empty one.
  if (!v || v->kind != json::Value::Kind::Number) return false;
  return json::ToU64(*v, out);
}

bool ParseProgram(const json::Value& v, KnownProgram* program) {
  program->serial = NormalSerial(v.Text("serial"));
  program->executable = Upper(v.Text("executable"));
  program->bytes = v.U64("bytes", 0);
  program->sha256 = Lower(v.Text("sha256"));
  program->source = v.Text("source");
  // Ten characters is the length of the normal serial, four letters, a dash and five digits; 64 is
  // a SHA-256 in hex.
  return program->serial.size() == 10 && program->sha256.size() == 64;
}

}  // namespace

// ---- Normalisation ----

DiscRegion RegionFromName(const std::string& word) {
  // An unlisted word gives Unknown, which the parsers accept; a table is not refused for its
  // region.
  const std::string w = Upper(word);
  if (w == "PAL") return DiscRegion::Pal;
  if (w == "NTSC-U" || w == "NTSC_U") return DiscRegion::NtscU;
  if (w == "NTSC-J" || w == "NTSC_J") return DiscRegion::NtscJ;
  return DiscRegion::Unknown;
}

// Gathers the letters before the first digit and all the digits, dropping punctuation, so
// "sles_123.45" and "SLES-12345" both become "SLES-12345". Any other count of letters or digits
// returns the text merely upper-cased. A version suffix must be cut first: "SLES_123.45;1" has six
// digits and stays as it is.
std::string NormalSerial(const std::string& text) {
  std::string letters, digits;
  for (char c : text) {
    // The character functions are undefined for negative values, which a plain char above 127 can
    // be.
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) digits += c;
    else if (std::isalpha(u) && digits.empty()) letters += char(std::toupper(u));
  }
  if (letters.size() == 4 && digits.size() == 5) return letters + "-" + digits;
  return Upper(text);
}

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// Without a ';' find gives npos, and substr then returns the whole name.
std::string StripVersion(const std::string& name) { return name.substr(0, name.find(';')); }


// Turns a path as a program writes it into the form the file lists use: "cdrom0:\data\a.bin;1"
// becomes "DATA/A.BIN". The device prefix has to go before the leading slashes, since the slashes
// follow it.
std::string DiscPath(const std::string& path) {
  std::string p = Trim(path);
  if (Upper(p.substr(0, 7)) == "CDROM0:") p.erase(0, 7);
  for (char& c : p)
    if (c == '\\') c = '/';
  const size_t first = p.find_first_not_of('/');
  // A path of slashes alone becomes empty, which ParseRetailManifest then refuses.
  p.erase(0, first == std::string::npos ? p.size() : first);
  return Upper(StripVersion(p));
}

// ---- Registries ----

const std::vector<RetailManifest>& RetailManifests() { return ManifestRegistry(); }
const std::vector<KnownDump>& KnownDumps() { return DumpRegistry(); }
const std::vector<KnownProgram>& KnownPrograms() { return ProgramRegistry(); }

void AddRetailManifest(const RetailManifest& manifest) {
  for (auto& m : ManifestRegistry())
    if (m.id == manifest.id) {
      // Registering an id again overwrites the entry in its place, so the order of the list stays
      // the same.
      m = manifest;
      return;
    }
  // Growth can move the whole vector, so a pointer or reference to one manifest must not be kept
  // across a registration.
  ManifestRegistry().push_back(manifest);
}

void ClearRetailManifests() { ManifestRegistry().clear(); }

// Each dump is looked up in the registry as it stands by then, so if one batch repeats an id, the
// later entry wins.
void AddKnownDumps(const std::vector<KnownDump>& dumps) {
  for (const auto& dump : dumps) {
    bool replaced = false;
    for (auto& d : DumpRegistry())
      if (d.id == dump.id) {
        d = dump;
        replaced = true;
        break;
      }
    if (!replaced) DumpRegistry().push_back(dump);
  }
}

void AddKnownProgram(const KnownProgram& program) {
  // The digest is the key, not the serial, so several programs may share a serial. ParseProgram
  // lower-cases it, which lets this plain comparison match.
  for (auto& p : ProgramRegistry())
    if (p.sha256 == program.sha256) {
      p = program;
      return;
    }
  ProgramRegistry().push_back(program);
}

// Both lists go together because one table fills both.
void ClearKnownDumps() {
  DumpRegistry().clear();
  ProgramRegistry().clear();
}

void SetRegionMapReader(const RegionMapReader& reader) { RegionMapReaderSlot() = reader; }
const RegionMapReader& CurrentRegionMapReader() { return RegionMapReaderSlot(); }

// ---- File lists ----

bool ParseRetailManifest(const std::string& text, RetailManifest* manifest, std::string* error) {
  json::Value root;
  std::string reason;
  if (!json::Parse(text, &root, &reason)) return Fail(error, "the file list does not read: " + reason);
  if (root.kind != json::Value::Kind::Object) return Fail(error, "the file list is not one JSON object");
  // A missing kind is allowed, as DiscTableKind also recognises a file list by its files array
  // alone.
  const std::string kind = root.Text("kind");
  if (!kind.empty() && kind != "files")
    return Fail(error, "the file list is a table of another kind (" + kind + ")");

  RetailManifest m;
  // Filled in a local and moved out at the end, so a failure leaves the caller's manifest
  // untouched.
  m.id = root.Text("id");
  m.title = root.Text("title");
  m.region = RegionFromName(root.Text("region"));
  m.serial = root.Text("serial");
  m.executable = Upper(root.Text("executable"));
  m.volume_id = root.Text("volume_id");
  m.retail = root.Flag("retail", false);
  m.provenance = root.Text("provenance");
  if (const json::Value* elf = root.Field("elf"); elf && elf->kind == json::Value::Kind::Object)
    m.entry = uint32_t(elf->U64("entry", 0));
  const json::Value* files = root.Field("files");
  if (m.id.empty() || m.executable.empty() || !files || files->kind != json::Value::Kind::Array ||
      files->items.empty())
    return Fail(error, "the file list needs an id, an executable and a non-empty files array");

  m.files.reserve(files->items.size());
  for (const json::Value& item : files->items) {
    RetailFile f;
    f.path = DiscPath(item.Text("path"));
    f.sha256 = Lower(item.Text("sha256"));
    f.core = item.Flag("core", false);
    if (!NonNegativeNumber(item.Field("bytes"), &f.bytes) || f.path.empty() || f.sha256.size() != 64)
      return Fail(error, "a file of the file list has no path, size or sha256");
    m.files.push_back(std::move(f));
  }
  *manifest = std::move(m);
  return true;
}

bool LoadRetailManifest(const std::string& path, RetailManifest* manifest, std::string* error) {
  std::string text, reason;
  if (!orvo::file::ReadWhole(path, kMaxTableFileBytes, &text, &reason)) return Fail(error, reason);
  return ParseRetailManifest(text, manifest, error);
}

// ---- Known dumps ----

bool ParseKnownDumps(const std::string& text, std::vector<KnownDump>* dumps, std::string* error) {
  json::Value root;
  std::string reason;
  if (!json::Parse(text, &root, &reason))
    return Fail(error, "the table of known dumps does not read: " + reason);
  const json::Value* list = root.Field("dumps");
  if (root.Text("kind") != "kessin" || !list || list->kind != json::Value::Kind::Array ||
      list->items.empty())
    return Fail(error,
                "the table of known dumps needs \"kind\": \"kessin\" and a non-empty dumps array");

  std::vector<KnownDump> out;
  out.reserve(list->items.size());
  for (const json::Value& item : list->items) {
    KnownDump d;
    // Read at 64 bits so that the range check below sees the real number: 4294967297 cut to 32
    // bits would be 1.
    const uint64_t id = item.U64("id", 0);
    d.id = uint32_t(id);
    d.url = item.Text("url");
    d.title = item.Text("title");
    d.serial = NormalSerial(item.Text("serial"));
    d.region = RegionFromName(item.Text("region"));
    d.region_words = item.Text("region_words");
    d.version = item.Text("version");
    d.edition = item.Text("edition");
    d.volume_id = item.Text("volume_id");
    d.sectors = item.U64("sectors", 0);
    d.bytes = item.U64("bytes", 0);
    d.md5 = Lower(item.Text("md5"));
    d.sha1 = Lower(item.Text("sha1"));
    // An entry counts as a game unless the table says otherwise.
    d.game = item.Flag("game", true);
    d.why = item.Text("why");
    // Exactly eight hexadecimal digits (no sign, prefix or spaces).
    const std::string crc = item.Text("crc32");
    bool crc_ok = crc.size() == 8;
    for (char c : crc) crc_ok = crc_ok && IsHexDigit(c);
    // Converted only after the digit check, so eight digits always fit 32 bits: "00ff00ff" gives
    // 0x00FF00FF.
    if (crc_ok) d.crc32 = uint32_t(std::strtoul(crc.c_str(), nullptr, 16));
    // An id beyond 32 bits would wrap to another dump's number: refuse it with the bad ones.
    if (id == 0 || id > 0xFFFFFFFFu || d.serial.size() != 10 || d.bytes == 0 || !crc_ok ||
        d.sha1.size() != 40)
      return Fail(error, "a dump of the table has no id, serial, size, crc32 or sha1 (" +
                             item.Text("serial") + ")");
    out.push_back(std::move(d));
  }
  *dumps = std::move(out);
  return true;
}

bool LoadKnownDumps(const std::string& path, std::vector<KnownDump>* dumps, std::string* error) {
  std::string text, reason;
  if (!orvo::file::ReadWhole(path, kMaxTableFileBytes, &text, &reason)) return Fail(error, reason);
  return ParseKnownDumps(text, dumps, error);
}

// ---- Tables ----

std::string DiscTableKind(const std::string& text) {
  // Tries the cheap look first, then a full parse, then the shape of the table. A kind found by
  // the quick look does not mean the text is valid JSON; the parser for that kind decides that. An
  // empty result means no kind was recognised.
  std::string kind;
  if (QuickKind(text, &kind)) return kind;
  json::Value root;
  if (!json::Parse(text, &root, nullptr) || root.kind != json::Value::Kind::Object) return std::string();
  kind = root.Text("kind");
  if (!kind.empty()) return kind;
  const json::Value* files = root.Field("files");
  if (files && files->kind == json::Value::Kind::Array) return "files";
  return std::string();
}

bool RegisterDiscTable(const std::string& text, std::string* error) {
  const std::string kind = DiscTableKind(text);
  if (kind == "files") {
    RetailManifest manifest;
    if (!ParseRetailManifest(text, &manifest, error)) return false;
    AddRetailManifest(manifest);
    return true;
  }
  if (kind == "kessin") {
    std::vector<KnownDump> dumps;
    if (!ParseKnownDumps(text, &dumps, error)) return false;
    json::Value root;
    json::Parse(text, &root, nullptr);  // read once already
    std::vector<KnownProgram> programs;
    // The programs array is optional, but one malformed entry refuses the whole table.
    if (const json::Value* list = root.Field("programs")) {
      if (list->kind != json::Value::Kind::Array) return Fail(error, "the table's programs is not an array");
      for (const json::Value& item : list->items) {
        KnownProgram p;
        if (!ParseProgram(item, &p))
          return Fail(error, "a program of the table has no serial or sha256 (" + item.Text("executable") + ")");
        programs.push_back(std::move(p));
      }
    }
    // Registration waits until the dumps and the programs have all parsed, so a refused table
    // leaves both registries as they were.
    AddKnownDumps(dumps);
    for (const auto& p : programs) AddKnownProgram(p);
    return true;
  }
  if (kind == "region-map") {
    const RegionMapReader& reader = CurrentRegionMapReader();
    // The reader slot starts empty, so SetRegionMapReader must have run before a region map can be
    // registered.
    if (!reader.keep_copy) return Fail(error, "a region map, but this program reads no region maps");
    if (!reader.keep_copy(text)) return Fail(error, "a region map with no serial");
    return true;
  }
  // A named but unsupported kind is reported apart from text in which no kind was found.
  if (!kind.empty()) return Fail(error, "a disc table of another kind (" + kind + ")");
  return Fail(error, "not a disc table");
}

bool LoadDiscTable(const std::string& path, std::string* error) {
  std::string text, reason;
  if (!orvo::file::ReadWhole(path, kMaxTableFileBytes, &text, &reason)) return Fail(error, reason);
  return RegisterDiscTable(text, error);
}

}  // namespace orvo::app
