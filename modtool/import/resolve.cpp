/*
 * Finds out what a path holds: a folder is tried as a mod folder, then as a Mod Crate, then as the
 * wrapper of one lone image or patch, and last as loose files, while a file goes by its first
 * bytes. Resolve picks the route, and a zip goes on to ResolveZip, which sorts the entries,
 * decides the kind and, given an unpack folder, writes the chosen entries there. The routes fill
 * one Resolved; something that is not a mod is still a successful answer, with Kind::none and a
 * phrase in detected. Detect and ModIdFor take the same routes with an empty unpack folder, so
 * they write nothing.
 */
#include "modtool/import/resolve.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>

#include "engine/base/ascii_case.h"
#include "engine/platform/host.h"
#include "modtool/formats/files.h"
#include "modtool/formats/json.h"
#include "modtool/formats/zip.h"
#include "modtool/import/crate.h"
#include "modtool/import/disc_view.h"

namespace qr::modimport {

namespace detail {
// Both room checks, FitsTheModsFolder and Unpack, ask through this pointer, so replacing it
// changes both.
FreeBytesFn g_free_bytes = &io::FreeBytes;

bool FitsADiscFile(const std::string& what, uint64_t size, std::string* error) {
  // The limit itself still fits: 4294967295 bytes pass, 4294967296 are refused.
  if (size <= kLargestDiscFile) return true;
  if (error != nullptr)
    *error = what + " would be " + std::to_string(size) + " bytes, more than a disc file holds (" +
             std::to_string(kLargestDiscFile) + ")";
  return false;
}

bool FitsTheModsFolder(uint64_t bytes, const std::string& mods, std::string* error) {
  const uint64_t free = g_free_bytes(mods);
  // An exact fit passes; unlike Unpack, this check keeps no margin.
  if (free == 0 || bytes <= free) return true;
  if (error != nullptr)
    *error = "writing the mod needs " + Gb(bytes) + " of free space in the mods folder (" + mods +
             "); " + Gb(free) + " are free";
  return false;
}
}  // namespace detail

namespace {

// Also the limit handed to ReadWhole for mod.json and for a crate's description.
constexpr uint64_t kMiB = 1048576;
// Space that must stay free beyond the declared size of what is unpacked.
constexpr uint64_t kUnpackMargin = 64 * kMiB;

// The length is tested before the compare, so a short head answers false instead of being read
// past its end. The text is measured with strlen, so a signature holding a zero byte has to go
// through StartsBytes.
bool Starts(const std::vector<uint8_t>& h, const char* text, size_t at = 0) {
  const size_t n = std::strlen(text);
  return h.size() >= at + n && std::memcmp(h.data() + at, text, n) == 0;
}

bool StartsBytes(const std::vector<uint8_t>& h, std::initializer_list<uint8_t> bytes) {
  if (h.size() < bytes.size()) return false;
  size_t i = 0;
  for (uint8_t b : bytes)
    if (h[i++] != b) return false;
  return true;
}

// A folder that is already a mod folder: its mod.json passes every test. Answers 0 when it is
// not, 1 when it is, 2 when it is one but takes an id of the game's own mods.
int ReadModFolder(const std::string& folder, Resolved* out) {
  std::string text;
  const std::string manifest = io::Join(folder, "mod.json");
  // The link test comes first, so a mod.json that is a symbolic link is not read and does not make
  // its folder a mod folder.
  if (detail::IsLink(manifest) || !io::ReadWhole(manifest, kMiB, &text)) return 0;
  json::Value doc;
  if (!json::Parse(text, &doc, nullptr) || doc.kind != json::ValueKind::Object) return 0;
  const uint64_t schema = doc.Unsigned("schema", 1);
  if (schema != 1 && schema != 2) return 0;
  const std::string kind = doc.String("kind", "");
  if (kind != "disc" && kind != "language") return 0;
  const std::string id = doc.String("id", "");
  if (!ValidId(id)) return 0;
  // Answering 2 instead of 0 ends the search in ResolveFolder. With 0 the folder would go on to be
  // classified as a crate or as loose files, its mod.json among them.
  if (BuiltInId(id)) {
    out->kind = Kind::none;
    out->detected = "a mod folder with the id " + id +
                    ", which the game keeps for one of its own mods: give it another id in its "
                    "mod.json";
    return 2;
  }
  out->kind = Kind::folder;
  // Kind::folder also stands for loose files; this flag is what tells the two apart, and ModIdFor
  // relies on it to keep the manifest's id.
  out->is_mod_folder = true;
  out->id = id;
  // Only a missing name falls back to the id; one that is present but empty stays empty.
  out->name = doc.Get("name") != nullptr ? doc.String("name", "") : id;
  out->detected = "a mod folder (mod.json, id " + id + "): it is added as it is";
  return 1;
}

// The symbolic links a walk of the folder does not take (ListFiles), as left out.
void LeaveOutLinks(const std::vector<std::string>& links, Resolved* out) {
  for (const std::string& link : links) out->left_out.push_back(link + " (a symbolic link)");
}

void ResolveFolder(const std::string& path, Resolved* out) {
  // Both 1 and 2 are final, with the result already filled in. On 0 ReadModFolder has not touched
  // `out`, so the tests below start clean.
  switch (ReadModFolder(path, out)) {
    case 1:
    case 2:
      return;
    default:
      break;
  }
  const std::string root = detail::CrateRoot(path, nullptr);
  if (!root.empty()) {
    std::string info;
    const std::string named = io::Join(root, "ModCrateInfo.txt");
    // An empty description counts as not found, which sends the search on to the other spellings
    // below.
    bool have = !detail::IsLink(named) && io::ReadWhole(named, kMiB, &info) && !info.empty();
    if (!have) {
      // Finds the description under any mix of upper and lower case, which matters where file
      // names are case-sensitive. The loop does not stop at a match, so of several readable ones
      // the last listed wins.
      for (const auto& e : detail::ListEntries(root)) {
        if (!e.file || detail::Lower(e.name) != "modcrateinfo.txt") continue;
        std::string text;
        if (io::ReadWhole(io::Join(root, e.name), kMiB, &text)) info = std::move(text);
      }
    }
    out->kind = Kind::modcrate;
    out->name = CrateName(info);
    out->detected = "a Mod Crate (folder)";
    if (!out->name.empty()) out->detected += " named " + out->name;
    std::vector<std::string> files, links;
    // The walk covers the given path, not just the crate's root, and serves only the note about
    // links: if it fails, the folder is still a crate.
    if (io::ListFiles(path, &files, &links)) LeaveOutLinks(links, out);
    return;
  }
  std::vector<std::string> files, links;
  if (!io::ListFiles(path, &files, &links)) {
    out->detected = "a folder that cannot be read";
    return;
  }
  // Notes such as a readme or a cover picture do not count, so a folder with one patch, readme.txt
  // and cover.png is taken as that patch. `only` points into `files`, which must not change while
  // it is in use.
  size_t content = 0;
  const std::string* only = nullptr;
  for (const auto& f : files) {
    if (NoteName(f)) continue;
    ++content;
    only = &f;
  }
  if (content == 1) {
    const std::string file = io::Join(path, *only);
    const int cls = SniffHead(FileHead(file));
    // Takes classes 0 to 3, the image and the three patches. A lone zip (4) or unknown file (5)
    // leaves the folder a folder of files.
    if (cls >= kHeadImage && cls <= kHeadBps) {
      // HeadClass and Kind run in step, one apart: kHeadImage 0 becomes iso 1 and kHeadBps 3
      // becomes bps 4. Reordering either enum breaks this and the same cast in ResolveZip.
      out->kind = Kind(cls + 1);
      out->path = file;
      out->detected = std::string("a folder holding ") + KindLabel(out->kind) + " (" +
                      detail::FileName(*only) + ")";
      return;
    }
  }
  // Tests all files, not `content`, so a folder holding only notes is still a folder of files.
  if (files.empty()) {
    out->detected = "an empty folder";
    return;
  }
  out->kind = Kind::folder;
  out->detected = "a folder of " + std::to_string(files.size()) + " file(s)";
  LeaveOutLinks(links, out);
}

// False can only come from ResolveZip; the other outcomes are answers, with the kind and the
// phrase in `out`.
bool ResolveFile(const std::string& path, const std::string& unpack, Resolved* out,
                 detail::Plan* plan, std::string* error) {
  const std::vector<uint8_t> head = FileHead(path);
  std::string reason;
  bool unrecognised = false;
  const int cls = SniffHead(head, &reason, &unrecognised);
  switch (cls) {
    case kHeadImage:
      out->kind = Kind::iso;
      out->detected = "a disc image";
      return true;
    case kHeadVcdiff:
      out->kind = Kind::xdelta;
      out->detected = "an xdelta patch";
      return true;
    case kHeadPpf:
      out->kind = Kind::ppf;
      out->detected = "a PPF patch";
      return true;
    case kHeadBps:
      out->kind = Kind::bps;
      out->detected = "a BPS patch";
      return true;
    case kHeadZip:
      return ResolveZip(path, unpack, out, plan, error);
    default:
      break;
  }
  // Separates a file with no known signature, which may be a loose game file, from a format that
  // is known but not taken, such as a RAR archive. The latter keeps Kind::none and shows its
  // reason.
  if (unrecognised) {
    if (head.empty()) {
      out->detected = "an empty file";
      return true;
    }
    // The kind is folder, yet out->path is still the file itself, so whoever uses the result must
    // accept a plain file there.
    out->kind = Kind::folder;
    out->detected = "a single file (" + detail::FileName(path) +
                    "), which replaces your disc's file or its archive's entry of that name";
    return true;
  }
  out->detected = reason;
  return true;
}

bool LayerComponent(const std::string& component) {
  return detail::IsLayerName(detail::Lower(component));
}

}  // namespace

// These words go into the manifest as the source's kind, so changing one changes what is stored;
// KindLabel's phrases are only for display.
const char* SourceKindName(Kind kind) {
  switch (kind) {
    case Kind::modcrate: return "modcrate";
    case Kind::iso: return "iso";
    case Kind::xdelta: return "xdelta";
    case Kind::ppf: return "ppf";
    case Kind::bps: return "bps";
    case Kind::folder: return "folder";
    default: return "";
  }
}

// Each phrase starts with its article or stands alone, because ResolveFolder puts it in the middle
// of a sentence: "a folder holding a PPF patch (...)".
const char* KindLabel(Kind kind) {
  switch (kind) {
    case Kind::modcrate: return "a Mod Crate";
    case Kind::iso: return "a modified disc image";
    case Kind::xdelta: return "an xdelta patch";
    case Kind::ppf: return "a PPF patch";
    case Kind::bps: return "a BPS patch";
    case Kind::folder: return "a folder of files";
    default: return "not a mod";
  }
}

// Spelled-out ranges keep the test independent of the locale. Dots and slashes fail it, so a valid
// id is always a single plain path component.
bool ValidId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// An exact compare, enough because both callers here pass lower-case ids: ReadModFolder after
// ValidId, MakeId from its own output.
bool BuiltInId(const std::string& id) {
  return id == "speedrun" || id == "level_select" || id == "infinite_lives";
}

// An empty result means an empty file, one that cannot be opened or one whose read failed; the
// caller cannot tell which. A file shorter than `count` gives all its bytes.
std::vector<uint8_t> FileHead(const std::string& path, size_t count) {
  io::File file;
  if (!file.OpenRead(path) || file.size == 0) return {};
  // The minimum is taken in 64 bits before the cast, so a huge file's size is not cut down first
  // where size_t is narrower.
  std::vector<uint8_t> head(size_t(std::min<uint64_t>(file.size, count)));
  if (!file.ReadAt(0, head.data(), head.size())) return {};
  return head;
}

// Formats the import takes are tested first, then those it can only name. `unrecognised` is set
// only when `reason` is given too, so a caller that wants it must pass both.
int SniffHead(const std::vector<uint8_t>& h, std::string* reason, bool* unrecognised) {
  if (unrecognised != nullptr) *unrecognised = false;
  const size_t n = h.size();
  // The VCDIFF magic, the letters V, C, D with their high bits set. The fourth byte must exist,
  // but its value is not tested.
  if (n >= 4 && h[0] == 0xD6 && h[1] == 0xC3 && h[2] == 0xC4) return kHeadVcdiff;
  // The digit appears twice in the signature's version: PPF1 must be followed by 0, as in PPF10,
  // and likewise PPF20 and PPF30.
  if (n >= 5 && (Starts(h, "PPF1") || Starts(h, "PPF2") || Starts(h, "PPF3")) && h[4] == '0')
    return kHeadPpf;
  if (Starts(h, "BPS1")) return kHeadBps;
  if (ZipReader::LooksLikeZip(h.data(), n)) return kHeadZip;
  // A plain image has 2048-byte sectors, and ISO 9660 puts its volume descriptor in sector 16: 16
  // * 2048 = 32768 holds the type byte 1, and CD001 follows at 32769.
  if (n >= 32775 && h[32768] == 0x01 && Starts(h, "CD001", 32769)) return kHeadImage;
  // The 12-byte sync pattern that opens a raw 2352-byte sector.
  if (n >= 12 && StartsBytes(h, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0x00})) {
    // Sector 16 now starts at 16 * 2352 = 37632. A 16-byte header puts the descriptor at 37648 and
    // CD001 at 37649; Mode 2 adds an 8-byte subheader, hence 37657. The last byte needed is 37661,
    // which kHeadBytes (37664) covers; a shorter head would miss raw images.
    if ((n >= 37654 && Starts(h, "CD001", 37649)) || (n >= 37662 && Starts(h, "CD001", 37657)))
      return kHeadImage;
  }
  // Callers that only want the class, for a lone file in a folder or zip, stop here.
  if (reason == nullptr) return kHeadNone;
  if (n >= 6 && Starts(h, "Rar!") && h[4] == 0x1A && h[5] == 0x07) {
    *reason = "a RAR archive: extract it first, then add what it holds";
  } else if (StartsBytes(h, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C})) {
    *reason = "a 7-Zip archive: extract it first, then add what it holds";
  } else if (StartsBytes(h, {0x1F, 0x8B})) {
    *reason = "a gzip file: extract it first, then add what it holds";
  } else if (n == 3 && Starts(h, "ECM")) {
    *reason = "an ECM-packed disc image: unpack it first";
  } else if (Starts(h, "UPS1")) {
    *reason = "a UPS patch, which the game does not take: apply it to your disc image with a UPS "
              "patcher, then add the patched image";
  } else if (Starts(h, "PATCH")) {
    *reason = "an IPS patch, which cannot address a disc image of this size";
  } else if (Starts(h, "CISO") || Starts(h, "ZISO")) {
    *reason = "a compressed disc image (CSO / ZSO): convert it to .iso first";
  } else if (Starts(h, "MComprHD")) {
    *reason = "a CHD disc image: convert it to .iso first";
  } else if (n >= 4 && Starts(h, "ECM")) {
    *reason = "an ECM-packed disc image: unpack it first";
  } else if (Starts(h, "FILE ") || Starts(h, "REM ")) {
    *reason = "a .cue sheet: add the .bin or .iso it names instead";
  } else {
    *reason = "a file that is not a mod for this game (not a Mod Crate, a disc image, an xdelta, "
              "PPF or BPS patch, or a zip of them)";
    // Reached only when no signature matched, which includes an empty head; ResolveFile tests for
    // that case first.
    if (unrecognised != nullptr) *unrecognised = true;
  }
  return kHeadNone;
}

bool NoteName(const std::string& name) {
  static const std::set<std::string> kNotes = {
      "txt", "md",  "nfo",  "diz",  "pdf",  "png", "jpg", "jpeg", "gif", "bmp",
      "webp", "url", "html", "htm", "rtf", "doc", "docx", "odt", "lnk", "ico"};
  const std::string lower = detail::Lower(name);
  const size_t dot = lower.rfind('.');
  // Without a dot there is no extension, so README counts as content. `name` may be a relative
  // path: v1.2/readme gives "2/readme", which matches nothing and counts as content too.
  const std::string ext = dot == std::string::npos ? std::string() : lower.substr(dot + 1);
  return kNotes.count(ext) != 0;
}

std::string LeftOutNote(const Resolved& resolved) {
  if (resolved.left_out.empty()) return "";
  std::string note = resolved.zipped ? "left out of the zip: " : "left out of the folder: ";
  for (size_t i = 0; i < resolved.left_out.size(); ++i)
    note += (i == 0 ? "" : ", ") + resolved.left_out[i];
  return note;
}

// An empty answer is normal, for a missing description or one without a name; ModName then falls
// back to the path.
std::string CrateName(const std::string& info_text) {
  const auto info = detail::ReadCrateInfo(info_text);
  const auto it = info.find("name");
  return it == info.end() ? std::string() : it->second;
}

bool Resolve(const std::string& path, const std::string& unpack, Resolved* out, detail::Plan* plan,
             std::string* error) {
  *out = Resolved();
  // Stays the path as given unless a route finds the content elsewhere, in a file inside the
  // folder or in the unpacked copy.
  out->path = path;
  if (io::IsDir(path)) {
    ResolveFolder(path, out);
    return true;
  }
  if (io::IsFile(path)) return ResolveFile(path, unpack, out, plan, error);
  out->detected = "there is no such file or folder";
  return true;
}

namespace {

// A zip's entries as an import sees them: the files kept (with their safe names), whether any is
// encrypted, whether it is laid out as a Mod Crate, and its crate description's entry.
struct ZipListing {
  // `entry` points into the ZipReader's own list, so the reader must outlive the listing. `safe`
  // is the name to write under; `entry->name` is the name as the zip has it.
  struct Listed {
    const ZipReader::Entry* entry;
    std::string safe;
  };
  std::vector<Listed> listed;
  bool encrypted = false;
  bool crate = false;
  std::string info_entry;
  // Kept apart from `crate`, since a layer folder alone also makes a zip a crate, one without a
  // description.
  bool have_info = false;
};

// Unsafe names and links are left out, with the reason, into `out`; folders, host clutter and
// __MACOSX are not listed.
ZipListing ListZip(const std::vector<ZipReader::Entry>& entries, Resolved* out) {
  ZipListing z;
  for (const auto& e : entries) {
    // Bit 0 of a zip entry's flags marks encryption. It is read before any entry is skipped, so
    // one encrypted entry refuses the zip even if that entry would have been left out.
    if (e.flags & 1) z.encrypted = true;
    std::string safe;
    const char* why = "";
    if (!ZipReader::SafeName(e.name, &safe, &why)) {
      out->left_out.push_back(e.name + " (" + why + ")");
      continue;
    }
    // A link's data is the text of its target: taken as a file it would replace a game file
    // with that text.
    if (e.is_link) {
      out->left_out.push_back(safe + " (a symbolic link)");
      continue;
    }
    const size_t depth = size_t(std::count(safe.begin(), safe.end(), '/'));
    const std::string file = detail::FileName(safe);
    if (!e.is_dir && depth <= 1 && detail::Lower(file) == "modcrateinfo.txt") {
      z.info_entry = e.name;
      z.have_info = true;
      z.crate = true;
    }
    // A layer folder counts at the top or one level down, inside a wrapper folder. The second
    // component is examined only from depth 2, where a second slash is sure to exist. Folder
    // entries take part in this test although they are not listed.
    if (depth >= 1) {
      const size_t first_end = safe.find('/');
      const std::string first = safe.substr(0, first_end);
      if (LayerComponent(first)) {
        z.crate = true;
      } else if (depth >= 2) {
        const size_t second_end = safe.find('/', first_end + 1);
        if (LayerComponent(safe.substr(first_end + 1, second_end - first_end - 1))) z.crate = true;
      }
    }
    if (!e.is_dir && !io::HostClutter(file) && safe.rfind("__MACOSX", 0) != 0)
      z.listed.push_back({&e, safe});
  }
  return z;
}

// The crate description's text, at most 1 MiB of it.
std::string ReadCrateInfo(ZipReader& zip, const std::string& info_entry) {
  std::string info;
  for (const auto& e : zip.entries()) {
    if (info.size() >= kMiB) break;
    if (e.name != info_entry) continue;
    // The result is ignored on purpose: a description that fails to extract costs the crate at
    // most its name, not its kind.
    zip.Extract(
        e,
        [&](const uint8_t* bytes, size_t count) {
          info.append(reinterpret_cast<const char*>(bytes), count);
          return info.size() < kMiB;
        },
        nullptr);
  }
  return info;
}

// The chosen entries written under `unpack`, after a check that they fit in its free space.
bool Unpack(ZipReader& zip, const std::vector<const ZipListing::Listed*>& chosen,
            const std::string& unpack, detail::Plan* plan, std::string* error) {
  uint64_t total = 0;
  // Declared sizes are the zip's word: a sum past 64 bits saturates rather than wrap to a small one.
  for (const ZipListing::Listed* l : chosen)
    if (__builtin_add_overflow(total, l->entry->size, &total)) total = UINT64_MAX;
  const uint64_t free = detail::g_free_bytes(unpack);
  // The margin is tested before it is subtracted, so the difference cannot wrap, and adding it to
  // a saturated total is avoided. With 100 MiB declared, 164 MiB must be free. A free space of 0
  // means unknown and lets the writes find out.
  if (free != 0 && (free < kUnpackMargin || free - kUnpackMargin < total)) {
    if (error != nullptr)
      *error = "unpacking it needs " + detail::Gb(total) + " of free space beside the mods folder; " +
               detail::Gb(free) + " are free";
    return false;
  }
  uint64_t done = 0;
  for (const ZipListing::Listed* l : chosen) {
    const std::string dest = io::Join(unpack, l->safe);
    const size_t cut = dest.find_last_of('/');
    // The result is not looked at; if the folder could not be made, Create below fails and reports
    // the entry.
    if (cut != std::string::npos) orvo::host::MakeDirectories(dest.substr(0, cut));
    io::File file;
    if (!file.Create(dest)) {
      if (error != nullptr) *error = "cannot unpack " + l->safe;
      return false;
    }
    // Extract fails the same way for a full disk and for a cancel, since both return false from
    // the callback; this flag tells them apart afterwards.
    bool write_failed = false;
    std::string why_not;
    const bool extracted = zip.Extract(
        *l->entry,
        [&](const uint8_t* bytes, size_t count) {
          if (!file.WriteAt(file.size, bytes, count)) {
            write_failed = true;
            return false;
          }
          done += count;
          if (plan != nullptr) {
            // Progress runs over all chosen entries together. The zero case avoids a division by
            // zero when the zip declares only empty files.
            const double x = total == 0 ? 1.0 : double(done) / double(total);
            if (!plan->Step(x)) return false;
          }
          return true;
        },
        &why_not);
    // Closed before the outcome is judged, so the handle is released on failure too, and a failed
    // close counts as a failed write.
    const bool closed = file.Close();
    if (!extracted || !closed) {
      if (error != nullptr) {
        // Cancel is asked first because it also makes the extraction fail and would otherwise show
        // as a zip error. Files already written stay in the unpack folder; nothing here removes
        // them.
        if (plan != nullptr && plan->Cancelled()) {
          *error = "stopped";
        } else if (write_failed || !closed) {
          *error = "cannot unpack " + l->safe + " (is the disk full?)";
        } else {
          *error = why_not;
        }
      }
      return false;
    }
  }
  return true;
}

}  // namespace

// False means only that unpacking was refused or failed. A damaged, empty or encrypted zip returns
// true with Kind::none.
bool ResolveZip(const std::string& path, const std::string& unpack, Resolved* out,
                detail::Plan* plan, std::string* error) {
  ZipReader zip;
  std::string why;
  if (!zip.Open(path, &why)) {
    out->kind = Kind::none;
    out->detected = "a damaged zip file (" + why + ")";
    return true;
  }
  out->zipped = true;
  const auto& entries = zip.entries();
  if (entries.empty()) {
    out->detected = "a zip with no files of a mod in it";
    return true;
  }
  const ZipListing z = ListZip(entries, out);
  if (z.encrypted) {
    out->kind = Kind::none;
    out->detected =
        "a password-protected zip: extract it with its password first, then add what it holds";
    return true;
  }
  size_t content = 0;
  const ZipListing::Listed* last = nullptr;
  for (const auto& l : z.listed) {
    if (NoteName(l.entry->name)) continue;
    ++content;
    last = &l;
  }
  // One image or patch alone is that kind, zipped.
  const ZipListing::Listed* single = nullptr;
  // A crate is left out of this test, so one that changes a single file stays a crate.
  if (!z.crate && content == 1) {
    std::vector<uint8_t> head;
    // Only the head is read, into memory, so this also works without an unpack folder. A failed
    // read leaves no signature to find, and the zip then counts as a folder of files.
    if (!zip.ReadHead(*last->entry, kHeadBytes, &head, nullptr)) head.clear();
    const int cls = SniffHead(head);
    if (cls >= kHeadImage && cls <= kHeadBps) {
      // Indexed by head class 0 to 3, so the order must follow HeadClass.
      static const char* const kPhrase[] = {"a modified disc image", "an xdelta patch",
                                            "a PPF patch", "a BPS patch"};
      out->kind = Kind(cls + 1);
      out->detected = std::string("a zip holding ") + kPhrase[cls] + " (" +
                      detail::FileName(last->entry->name) + ")";
      single = last;
    }
  }
  if (single == nullptr && !z.crate) {
    if (content == 0) {
      out->detected = "a zip with no files of a mod in it";
      return true;
    }
    out->kind = Kind::folder;
    // The count includes notes: two data files and a readme give 3.
    out->detected = "a zip of " + std::to_string(z.listed.size()) + " file(s)";
  }
  if (z.crate) {
    out->kind = Kind::modcrate;
    out->name = z.have_info ? CrateName(ReadCrateInfo(zip, z.info_entry)) : std::string();
    out->detected = "a Mod Crate (zip)";
    if (!out->name.empty()) out->detected += " named " + out->name;
  }
  // Classification ends here when nothing is to be unpacked. The size and space checks come later,
  // so a zip that Detect accepts can still be refused on import.
  if (unpack.empty() || out->kind == Kind::none) return true;

  std::vector<const ZipListing::Listed*> chosen;
  if (single != nullptr) {
    // Only the image or patch is written; notes beside it stay in the zip.
    chosen.push_back(single);
  } else {
    // Each file of a crate or a folder becomes a disc file or an archive entry: a size the zip
    // claims past what one holds is refused before anything is unpacked. (An image is no disc
    // file and may be larger.)
    for (const auto& l : z.listed) {
      if (!detail::FitsADiscFile("the zip's " + l.safe, l.entry->size, error)) return false;
      chosen.push_back(&l);
    }
  }
  if (!Unpack(zip, chosen, unpack, plan, error)) return false;
  // Changed only after everything is written. For a crate or loose files it is the unpack folder
  // itself, with any wrapper folder still inside it.
  out->path = single != nullptr ? io::Join(unpack, single->safe) : unpack;
  return true;
}

// Exceptions become a phrase and Kind::none, so a caller can show the answer without its own
// handler.
Kind Detect(const std::string& path, std::string* detected) {
  try {
    Resolved r;
    Resolve(path, "", &r, nullptr, nullptr);
    if (detected != nullptr) *detected = r.detected;
    return r.kind;
  } catch (const std::exception& e) {
    if (detected != nullptr) *detected = std::string("it cannot be read (") + e.what() + ")";
  } catch (...) {
    if (detected != nullptr) *detected = "it cannot be read (an unknown failure)";
  }
  return Kind::none;
}

// Takes the path the user gave, not resolved.path, which may name the unpack folder.
std::string ModName(const Resolved& resolved, const std::string& path) {
  if (!resolved.name.empty()) return resolved.name;
  std::string last = detail::FileName(path);
  const size_t dot = last.rfind('.');
  // Only a file loses its extension: Cool Mod.zip becomes Cool Mod, but a folder v1.2 keeps its
  // name. A leading dot is not an extension.
  if (dot != std::string::npos && dot != 0 && !io::IsDir(path)) last.resize(dot);
  return last;
}

// Turns runs of other characters into one underscore: "My Mod (v1.2)" becomes my_mod_v1_2.
// Different names can meet in one id, as "My Mod" and "my-mod" do.
std::string MakeId(const std::string& name) {
  std::string id;
  bool previous_word = false;
  for (char raw : name) {
    const char c = orvo::ascii::Lower(raw);
    const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (word) {
      // The underscore is added only when a new word starts, so the id never begins or ends with
      // one.
      if (!previous_word && !id.empty()) id += '_';
      id += c;
    }
    previous_word = word;
    // An underscore and a letter can be added in one step, so the id reaches at most 41
    // characters, well inside ValidId's 64.
    if (id.size() >= 40) break;
  }
  // Happens when the name has no ASCII letter or digit at all.
  if (id.empty()) id = "mod";
  // "Level Select" would give level_select, a built-in id, and becomes level_select_mod.
  if (BuiltInId(id)) id += "_mod";
  return id;
}

std::string ModIdFor(const std::string& path, std::string* name) {
  try {
    Resolved r;
    Resolve(path, "", &r, nullptr, nullptr);
    if (name != nullptr) name->clear();
    if (r.kind == Kind::none) return "";
    // A mod folder keeps the id its manifest states; making one from its name could give a
    // different id.
    if (r.is_mod_folder) {
      if (name != nullptr) *name = r.name;
      return r.id;
    }
    const std::string display = ModName(r, path);
    if (name != nullptr) *name = display;
    return MakeId(display);
  } catch (...) {
    return "";
  }
}

}  // namespace qr::modimport
