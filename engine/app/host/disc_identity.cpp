/*
 * Identifies a PlayStation 2 disc image by gathering evidence in steps: volume and folders, boot
 * program, serial, known dumps, core files, then on request the digest of the whole image, and
 * last the retail file list. The steps share one DiscIdentity, and later ones read what earlier
 * ones stored, so their order matters. A refusal ends the run with false and a sentence for the
 * user, while a modified or unknown disc still counts as identified. The functions at the end turn
 * a finished identity into one line of text.
 */
#include "engine/app/host/disc_identity.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "engine/app/host/image_digests.h"
#include "engine/base/escape.h"
#include "engine/base/whole_file.h"
#include "engine/hash/sha256.h"
#include "engine/platform/host.h"

namespace orvo::app {
namespace {

// Also the interval at which a running hash reports progress and can be stopped.
constexpr uint64_t kFilePiece = 1048576;   // 1 MiB
// Bounds the memory used for SYSTEM.CNF whatever size its directory entry claims; text past this
// point is ignored.
constexpr uint64_t kCnfBytes = 4096;
// The size of a 32-bit ELF header, which holds the machine field at byte 18 and the entry point at
// byte 24.
constexpr uint64_t kElfHeaderBytes = 52;

// The first half of a sentence: IdentifyDiscWith appends the reason and the closing bracket.
const char kNotOpened[] = "It cannot be opened (";
const char kNoVolume[] =
    "It is not a disc image (it has no ISO 9660 volume). Images in .cue, .mdf, .nrg or .chd form, "
    "or inside an archive, need converting to .iso first.";
const char kNoFolders[] = "Its folders cannot be read: the image is damaged or incomplete.";
const char kNoBoot[] =
    "It is a disc image, but not of a PlayStation 2 game (it has no SYSTEM.CNF).";
const char kShortImage[] = "The image ends before its last sector: it is damaged or incomplete.";
const char kStopped[] = "The check was stopped.";

// Widened before the multiplication, as offsets pass 32 bits on large images: sector 2,097,152
// starts at byte 4,294,967,296.
uint64_t FileOffset(const DiscFile& file) { return uint64_t(file.first_sector) * 2048; }

// SHA-256 of a disc file in 1 MiB pieces; false on a short read or when `piece` asks to stop
// (then *stopped is set).
bool HashFile(const IsoFs& volume, const DiscFile& file, std::vector<uint8_t>* buffer,
              std::string* hex, const std::function<bool(uint64_t)>& piece, bool* stopped) {
  orvo::hash::Sha256 sha;
  buffer->resize(kFilePiece);
  uint64_t done = 0;
  // An empty file skips the loop and gets the digest of no bytes, without a call to `piece`.
  while (done < file.size) {
    const uint64_t want = std::min(kFilePiece, file.size - done);
    if (volume.ReadBytes(FileOffset(file) + done, want, buffer->data()) != want) return false;
    sha.Update(buffer->data(), size_t(want));
    done += want;
    // `piece` receives the size of this piece, not a running total. It is asked after the last
    // piece too, so a stop there still yields no digest.
    if (piece && !piece(want)) {
      *stopped = true;
      return false;
    }
  }
  uint8_t digest[orvo::hash::Sha256::kDigestSize];
  sha.Finish(digest);
  *hex = orvo::hash::Sha256::Hex(digest);
  return true;
}

// Returns false so that a caller can refuse and leave in one statement. The flags are reset
// because a refusal can come after `playable` was set, for instance when hashing is stopped. Facts
// gathered so far stay in `id` and still show in its description.
bool Refuse(DiscIdentity* id, std::string* error, const std::string& sentence) {
  id->verdict = DiscIdentity::Verdict::Refused;
  id->playable = false;
  id->retail = false;
  if (error) *error = sentence;
  return false;
}

// Subtracts the smaller from the larger, since an unsigned difference the other way would wrap to
// a huge value.
uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

// ---- Serial rules ----

bool LooksLikeSerial(const std::string& t) {
  // The length is tested first, as the checks below index up to position 10. The accepted form is
  // that of SLES_123.45, with letters in either case.
  if (t.size() != 11) return false;
  auto alpha = [&](size_t i) { return std::isalpha(static_cast<unsigned char>(t[i])) != 0; };
  auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  return alpha(0) && alpha(1) && alpha(2) && alpha(3) && t[4] == '_' && digit(5) && digit(6) &&
         digit(7) && t[8] == '.' && digit(9) && digit(10);
}

// "sles_123.45" becomes "SLES-12345". Any other form of name gives an empty string, which the
// later steps read as "no serial".
std::string SerialOf(const std::string& executable) {
  const std::string name = Upper(executable);
  if (!LooksLikeSerial(name)) return {};
  return name.substr(0, 4) + "-" + name.substr(5, 3) + name.substr(9, 2);
}

// Only the four-letter prefix counts. An empty serial has an empty prefix and so ends as Unknown.
DiscRegion RegionOfSerial(const std::string& serial) {
  const std::string p = Upper(serial.substr(0, 4));
  if (p == "SLES" || p == "SCES" || p == "SCED" || p == "SLED") return DiscRegion::Pal;
  if (p == "SLUS" || p == "SCUS") return DiscRegion::NtscU;
  if (p == "SLPM" || p == "SLPS" || p == "SCPS" || p == "SCAJ" || p == "SLAJ") return DiscRegion::NtscJ;
  return DiscRegion::Unknown;
}

const char* RegionName(DiscRegion region) {
  switch (region) {
    case DiscRegion::Pal: return "PAL";
    case DiscRegion::NtscU: return "NTSC-U";
    case DiscRegion::NtscJ: return "NTSC-J";
    default: return "unknown region";
  }
}

const char* VerdictName(DiscIdentity::Verdict verdict) {
  switch (verdict) {
    case DiscIdentity::Verdict::Retail: return "retail";
    case DiscIdentity::Verdict::RetailSize: return "retail-size";
    case DiscIdentity::Verdict::Modified: return "modified";
    case DiscIdentity::Verdict::Unknown: return "unknown";
    default: return "refused";
  }
}

// ---- Helpers ----

const RetailManifest* PickManifest(const std::vector<DiscFile>& files, const std::string& executable,
                                   bool retail_only) {
  std::map<std::string, uint64_t> sizes;
  for (const DiscFile& f : files) sizes.emplace(f.path, f.size);  // first of a path counts
  const RetailManifest* best = nullptr;
  // A list whose executable matches starts at 1, above this 0, so it can be picked even when no
  // file size agrees. With two such lists, one agreeing on 40 files and one on 38, the scores are
  // 41 and 39 and the first wins. On a tie the earlier list stays.
  uint64_t best_score = 0;
  for (const RetailManifest& m : RetailManifests()) {
    // Only the list's side is upper-cased here, so `executable` must arrive in upper case.
    if (Upper(m.executable) != executable) continue;
    if (retail_only && !m.retail) continue;
    uint64_t score = 1;
    for (const RetailFile& f : m.files) {
      const auto it = sizes.find(f.path);
      if (it != sizes.end() && it->second == f.bytes) ++score;
    }
    if (score > best_score) {
      best = &m;
      best_score = score;
    }
  }
  return best;
}

std::string TitleName() {
  for (const RetailManifest& m : RetailManifests())
    if (!m.title.empty()) return m.title;
  // Reached when no list has a title. Entries that are not the game are passed over, as their
  // titles name other discs.
  for (const KnownDump& d : KnownDumps())
    if (d.game && !d.title.empty()) return d.title;
  return "the game";
}

// `last` joins the final two names only when all of them fit. With a maximum of 4 and " and ",
// three names give "a, b and c", while five give "a, b, c, d, ...".
std::string JoinNamed(const std::vector<std::string>& names, size_t maximum, const std::string& last) {
  const size_t count = names.size();
  const size_t shown = std::min(count, maximum);
  const bool fits = count <= maximum;
  std::string out;
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) out += (fits && i + 1 == shown) ? last : ", ";
    out += names[i];
  }
  if (!fits) out += ", ...";
  return out;
}

// ---- Identification ----

namespace {

// The walked volume of one identification and its files, looked up by path.
struct Walked {
  IsoFs volume;
  std::vector<DiscFile> files;
  std::vector<uint8_t> buffer;  // the hashes' read buffer, shared by every file

  // Compares paths exactly, case included. The pointer refers into `files`, so that vector must
  // not change once lookups have begun.
  const DiscFile* Find(const std::string& path) const {
    for (const DiscFile& f : files)
      if (f.path == path) return &f;
    return nullptr;
  }
};

// SYSTEM.CNF's BOOT2, VER and VMODE into `id`; the boot path from BOOT2, else the first file at
// the root named like a serial; empty when there is neither.
std::string FindBootPath(const Walked& w, DiscIdentity* id) {
  std::string boot_path;
  if (const DiscFile* cnf = w.Find("SYSTEM.CNF")) {
    const uint64_t want = std::min<uint64_t>(cnf->size, kCnfBytes);
    std::string text(size_t(want), '\0');
    // Cut to the bytes really read, so a short read leaves no trailing zero bytes to be parsed as
    // text.
    text.resize(size_t(w.volume.ReadBytes(FileOffset(*cnf), want, text.data())));
    size_t start = 0;
    // The bound includes the end of the text so that a last line without a line break is read.
    // `start` then moves past the end and the loop stops. A CR LF pair gives an empty line between
    // its two characters, which has no '=' and is skipped.
    while (start <= text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      const size_t eq = line.find('=');
      if (eq != std::string::npos) {
        const std::string key = Upper(Trim(line.substr(0, eq)));
        // Everything after the first '=' belongs to the value, further '=' signs included. If a
        // key is repeated, the last line wins.
        const std::string value = Trim(line.substr(eq + 1));
        if (key == "BOOT2") id->boot2 = value;
        else if (key == "VER") id->ver = value;
        else if (key == "VMODE") id->vmode = value;
      }
      start = end + 1;
    }
    // A BOOT2 path is taken without checking that the file exists; CheckCoreFiles reports it as
    // missing later.
    if (!id->boot2.empty()) boot_path = DiscPath(id->boot2);
  }
  // Also reached when SYSTEM.CNF is absent, so a disc without it is accepted if a root file has a
  // serial's form. The first such file in the order of the walk is used.
  if (boot_path.empty()) {
    for (const DiscFile& f : w.files) {
      if (f.path.find('/') == std::string::npos && LooksLikeSerial(f.path)) return f.path;
    }
  }
  return boot_path;
}

// The executable's size, ELF entry and digest, and whether it is a program of the known list.
void ReadExecutableFacts(Walked& w, const DiscFile& exe, DiscIdentity* id) {
  id->executable_bytes = exe.size;
  uint8_t head[kElfHeaderBytes];
  // The bytes must be an ELF header of class 1 (32-bit), little-endian, for machine 8 (MIPS).
  // Otherwise `elf_entry` is left alone, but the file is still hashed.
  if (exe.size >= kElfHeaderBytes &&
      w.volume.ReadBytes(FileOffset(exe), kElfHeaderBytes, head) == kElfHeaderBytes &&
      head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F' && head[4] == 1 &&
      head[5] == 1 && (head[18] | (head[19] << 8)) == 8) {
    id->elf_entry = uint32_t(head[24]) | uint32_t(head[25]) << 8 | uint32_t(head[26]) << 16 |
                    uint32_t(head[27]) << 24;
  }
  bool stopped = false;
  std::string hex;
  // No callback is passed, so this hash cannot be stopped and false means a failed read. The
  // digest then stays empty and the program counts as not known.
  if (HashFile(w.volume, exe, &w.buffer, &hex, nullptr, &stopped)) id->executable_sha256 = hex;
  if (id->executable_sha256.empty()) return;
  for (const KnownProgram& p : KnownPrograms()) {
    // The serial must agree as well: a known program found under another release's serial does not
    // count. `id->serial` must therefore be set before this function is called.
    if (p.sha256 == id->executable_sha256 && p.serial == id->serial) {
      id->known_program = true;
      return;
    }
  }
}

// The known dumps of the disc's serial; a serial of another disc is refused with what it is.
bool FindDumps(DiscIdentity* id, std::string* error, std::vector<const KnownDump*>* candidates) {
  // A disc without a serial is not refused here; it goes on with no candidates and is judged by
  // its core files.
  if (id->serial.empty()) return true;
  for (const KnownDump& d : KnownDumps()) {
    if (d.serial != id->serial) continue;
    if (!d.game) {
      id->title = d.title;
      return Refuse(id, error,
                    "It is a PlayStation 2 disc (" + id->serial + "), but " +
                        (d.why.empty() ? std::string("not the game") : d.why) + ", not " +
                        TitleName() + " itself.");
    }
    // The addresses of list entries are kept until the verdict, so the list behind KnownDumps must
    // stay in place that long.
    candidates->push_back(&d);
  }
  return true;
}

// The game's core files (of the list the executable picks, else of every list) must all be there.
bool CheckCoreFiles(const Walked& w, const std::string& boot_path, const DiscFile* exe,
                    const std::vector<const KnownDump*>& candidates, DiscIdentity* id,
                    std::string* error) {
  const RetailManifest* list = PickManifest(w.files, Upper(id->executable), false);
  // A set, because the lists can share core paths and each should be reported once.
  std::set<std::string> required;
  // The program itself is left out, as its absence is reported through `exe`. When the lists are
  // combined, this also keeps a disc from needing the programs of all releases.
  auto add_core = [&](const RetailManifest& m) {
    for (const RetailFile& f : m.files)
      if (f.core && f.path != Upper(m.executable)) required.insert(f.path);
  };
  if (list) {
    add_core(*list);
  } else {
    for (const RetailManifest& m : RetailManifests()) add_core(m);
  }
  std::vector<std::string> missing;
  if (!exe) missing.push_back(boot_path);
  // The boot path was added above when the program is absent, so it is not added a second time.
  for (const std::string& path : required)
    if (!w.Find(path) && !(path == boot_path && !exe)) missing.push_back(path);
  // Stored before the refusal below, so that a refused disc still carries its list and title.
  if (list) {
    id->manifest_id = list->id;
    id->title = list->title;
    id->provenance = list->provenance;
  }
  // The dump's title is a fallback for when no list supplied one.
  if (id->title.empty() && !candidates.empty()) id->title = candidates.front()->title;
  if (missing.empty()) return true;
  id->missing_files = missing;
  std::string disc = "a PlayStation 2 disc";
  if (!id->serial.empty()) disc += " (" + id->serial + ")";
  // Up to four paths are named, and the verb follows their number: "A is missing", "A and B are
  // missing".
  return Refuse(id, error,
                "It is " + disc + ", but not " + TitleName() + ": " + JoinNamed(missing, 4, " and ") +
                    (missing.size() == 1 ? " is" : " are") + " missing.");
}

// The whole image's CRC-32 and SHA-1, with the time it took.
bool HashImage(const Walked& w, const IdentifyOptions& options, DiscIdentity* id, std::string* error) {
  const auto began = std::chrono::steady_clock::now();
  ImageDigests digests;
  const ImageDigestFault fault =
      DigestImage(w.volume, [&](uint64_t done, uint64_t total) {
        // Without a callback the hash always continues. The empty path tells the callback that the
        // whole image is being read, not a single file.
        return !options.on_progress || options.on_progress(done, total, std::string());
      }, &digests);
  if (fault == ImageDigestFault::kShort) return Refuse(id, error, kShortImage);
  if (fault == ImageDigestFault::kStopped) return Refuse(id, error, kStopped);
  id->image_crc32 = digests.crc32;
  id->image_sha1 = digests.sha1;
  id->image_hashed = true;
  // Taken from the steady clock, so a change of the system time cannot distort it.
  id->hash_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return true;
}

// The dump closest to the image in size (null when there are none); notes a dump of its very size.
const KnownDump* ClosestDump(const std::vector<const KnownDump*>& candidates, DiscIdentity* id) {
  const KnownDump* closest = nullptr;
  for (const KnownDump* d : candidates) {
    if (d->bytes == id->image_bytes) id->size_match = true;
    // A strict comparison, so the earlier of two equally close dumps stays: for an image of 4,000
    // bytes, a dump of 3,900 is kept over a later one of 4,100.
    if (!closest || Distance(d->bytes, id->image_bytes) < Distance(closest->bytes, id->image_bytes))
      closest = d;
  }
  return closest;
}

// The dump the image is (same size and digests, or the known program when not hashed); its facts,
// or the closest dump's, go into `id`. Null when none is the image.
const KnownDump* MatchDump(const std::vector<const KnownDump*>& candidates, const KnownDump* closest,
                           DiscIdentity* id) {
  const KnownDump* match = nullptr;
  for (const KnownDump* d : candidates) {
    if (d->bytes != id->image_bytes) continue;
    // A hashed image needs both digests to agree, and a known program cannot make up for a
    // mismatch. Without the hash, equal size and a known program are enough, which
    // IdentifyDiscWith treats as a match by size and not as a verified one.
    const bool ok = id->image_hashed ? (d->crc32 == id->image_crc32 && d->sha1 == id->image_sha1)
                                     : id->known_program;
    if (ok) {
      match = d;
      break;
    }
  }
  // Without a match, the closest dump supplies the figures the description compares against.
  // Without any dump, the fields keep their defaults.
  if (const KnownDump* d = match ? match : closest) {
    id->dump_id = d->id;
    id->dump_version = d->version;
    id->dump_edition = d->edition;
    id->dump_bytes = d->bytes;
  }
  return match;
}

// The verdict of a playable disc that is not a verified retail image, with its notice.
void JudgeUnverified(bool has_dumps, const KnownDump* match, DiscIdentity* id) {
  const std::string title = TitleName();
  if (has_dumps && id->known_program) {
    // A match arrives here only when the image was not hashed, since a hashed match has already
    // returned as Retail. No match means another size, or the same size with other digests.
    id->verdict = match ? DiscIdentity::Verdict::RetailSize : DiscIdentity::Verdict::Modified;
  } else if (has_dumps) {
    id->verdict = DiscIdentity::Verdict::Unknown;
    id->player_notice = "This disc of " + title + " (" + id->serial + ", " + RegionName(id->region) +
                        ") does not carry the original release's program (" + id->executable +
                        "): it may not play as expected.";
  } else {
    // No dump is known for this serial, or there is no serial, in which case the notice names the
    // executable instead.
    id->verdict = DiscIdentity::Verdict::Unknown;
    id->player_notice = "This version of " + title + " (" +
                        (id->serial.empty() ? id->executable : id->serial) + ", " +
                        RegionName(id->region) + ") is not one the launcher knows: it may not play as expected.";
  }
}

// File by file against the retail list the executable picks: missing, differing (by size, then by
// digest for the files the options hash) and extra files.
bool CheckAgainstRetailList(Walked& w, const IdentifyOptions& options, DiscIdentity* id,
                            std::string* error) {
  // Only retail lists are considered, so this may pick another list than CheckCoreFiles did; its
  // id and provenance then replace the earlier ones. Without such a list the disc is still
  // accepted and `list_checked` is not set.
  const RetailManifest* retail_list = PickManifest(w.files, Upper(id->executable), true);
  if (!retail_list) return true;
  id->list_checked = true;
  id->manifest_id = retail_list->id;
  id->provenance = retail_list->provenance;
  std::set<std::string> listed;
  std::vector<std::pair<const DiscFile*, const RetailFile*>> to_hash;
  uint64_t hash_total = 0;
  size_t size_matched = 0;
  for (const RetailFile& f : retail_list->files) {
    listed.insert(f.path);
    const DiscFile* disc = w.Find(f.path);
    if (!disc) {
      // The core files were found present earlier, so a file missing here adds to the report but
      // does not refuse the disc.
      id->missing_files.push_back(f.path);
    } else if (disc->size != f.bytes) {
      // A different size settles the matter, so the file is never read.
      id->differing_files.push_back(f.path);
    } else {
      ++size_matched;
      // The limit is exclusive: a file of exactly `hash_limit` bytes is compared by size alone,
      // unless every file is to be hashed.
      if (options.hash_every_file || f.bytes < options.hash_limit) {
        to_hash.emplace_back(disc, &f);
        hash_total += f.bytes;
      }
    }
  }
  for (const DiscFile& f : w.files)
    if (!listed.count(f.path)) id->extra_files.push_back(f.path);
  uint64_t hashed_bytes = 0;
  for (const auto& [disc, listed_file] : to_hash) {
    bool stopped = false;
    std::string hex;
    const std::string& path = listed_file->path;
    auto piece = [&](uint64_t n) {
      // Runs on across files, so the callback sees one progress from 0 to `hash_total` with the
      // path changing along the way.
      hashed_bytes += n;
      return !options.on_progress || options.on_progress(hashed_bytes, hash_total, path);
    };
    const bool read = HashFile(w.volume, *disc, &w.buffer, &hex, piece, &stopped);
    // Tested before the result is used, because HashFile returns false for a stop as well as for a
    // failed read, and a stop must not mark the file as differing.
    if (stopped) return Refuse(id, error, kStopped);
    ++id->files_hashed;
    id->bytes_hashed += disc->size;
    // A file that cannot be read in full counts as differing.
    if (!read || hex != listed_file->sha256) id->differing_files.push_back(path);
  }
  // Size differences were added before digest differences; sorting merges the two groups by path.
  std::sort(id->differing_files.begin(), id->differing_files.end());
  // False when the limit left out a file of the right size: with 10 matching sizes and 9 files
  // hashed, one rests on its size alone.
  id->all_hashed = to_hash.size() == size_matched;
  return true;
}

}  // namespace

bool IdentifyDiscWith(const std::string& image_path, const IdentifyOptions& options,
                      DiscIdentity* identity, std::string* error) {
  // Stands in when the caller passes no identity, so the steps can write to `id` without testing
  // it.
  DiscIdentity local;
  DiscIdentity* id = identity ? identity : &local;
  *id = DiscIdentity{};

  std::string reason;
  // Opened only to learn why a file cannot be opened. The descriptor is closed at once, and the
  // volume then opens the path for itself.
  const int fd = orvo::file::OpenRegular(image_path, nullptr, &reason);
  if (fd < 0) return Refuse(id, error, std::string(kNotOpened) + reason + ").");
  orvo::host::FdClose(fd);

  Walked w;
  if (!w.volume.Open(image_path, nullptr)) return Refuse(id, error, kNoVolume);
  id->volume_id = w.volume.VolumeId();
  id->image_bytes = w.volume.ImageBytes();
  // A sector of 2,352 bytes is a raw CD sector, which holds more than the 2,048 bytes of data.
  id->raw_sectors = w.volume.SectorSize() == 2352;
  if (!WalkDisc(w.volume, DiscWalkRules{}, &w.files, nullptr)) return Refuse(id, error, kNoFolders);
  id->file_count = uint32_t(w.files.size());

  const std::string boot_path = FindBootPath(w, id);
  if (boot_path.empty()) return Refuse(id, error, kNoBoot);
  const size_t slash = boot_path.rfind('/');
  // Only the last part of the path is kept, so a program in a subfolder can still give a serial.
  id->executable = slash == std::string::npos ? boot_path : boot_path.substr(slash + 1);
  id->serial = SerialOf(id->executable);
  id->region = RegionOfSerial(id->serial);
  // VMODE is consulted only when the serial settles nothing, and only the value PAL decides a
  // region.
  if (id->region == DiscRegion::Unknown && Upper(id->vmode) == "PAL") id->region = DiscRegion::Pal;
  const DiscFile* exe = w.Find(boot_path);
  if (exe) ReadExecutableFacts(w, *exe, id);

  std::vector<const KnownDump*> candidates;
  // Comes before the core files, so that another known disc is refused by what it is and not by a
  // list of missing files.
  if (!FindDumps(id, error, &candidates)) return false;
  if (!CheckCoreFiles(w, boot_path, exe, candidates, id, error)) return false;
  id->playable = true;
  id->has_dumps = !candidates.empty();
  id->dump_count = uint32_t(candidates.size());
  const KnownDump* closest = ClosestDump(candidates, id);
  if (options.hash_image && !HashImage(w, options, id, error)) return false;

  const KnownDump* match = MatchDump(candidates, closest, id);
  // Matching digests cover every byte of the image, so the file list is not checked and no notice
  // is given.
  if (match && id->image_hashed) {
    id->verdict = DiscIdentity::Verdict::Retail;
    id->retail = true;
    return true;
  }
  JudgeUnverified(!candidates.empty(), match, id);
  return CheckAgainstRetailList(w, options, id, error);
}

bool IdentifyDisc(const std::string& image_path, DiscIdentity* identity, std::string* error) {
  IdentifyOptions options;
  // 64 MiB.
  options.hash_limit = 67108864;
  return IdentifyDiscWith(image_path, options, identity, error);
}

bool IdentifyDiscFully(const std::string& image_path, DiscIdentity* identity, std::string* error,
                       IdentifyProgress progress) {
  IdentifyOptions options;
  options.hash_image = true;
  options.hash_limit = 67108864;
  options.hash_every_file = true;
  // The callback can see two runs, each with its own total: the whole image first, then the listed
  // files. The second does not happen when the image proves to be a retail dump.
  options.on_progress = std::move(progress);
  return IdentifyDiscWith(image_path, options, identity, error);
}

// ---- Description ----

std::string Thousands(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits left is a multiple of three: 1234567 has 6 left
    // at index 1 and 3 at index 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

namespace {

std::string DescribeUnescaped(const DiscIdentity& id) {
  const std::string region = RegionName(id.region);
  std::string name;
  // The leading space is part of the name, so a disc without serial and executable leaves no gap
  // in the sentence.
  if (!id.serial.empty()) name = " " + id.serial;
  else if (!id.executable.empty()) name = " " + id.executable;
  const std::string volume = "volume " + (id.volume_id.empty() ? std::string("unnamed") : id.volume_id);

  switch (id.verdict) {
    case DiscIdentity::Verdict::Retail:
      return "retail " + region + " image" + name + " v" + id.dump_version + " (Kessin disc " +
             std::to_string(id.dump_id) + "; " + volume + ")";
    case DiscIdentity::Verdict::RetailSize:
      return region + " image" + name + " v" + id.dump_version + " by size (the retail dump's " +
             Thousands(id.dump_bytes) +
             " bytes; contents not verified: --verify-disc hashes the image; " + volume + ")";
    case DiscIdentity::Verdict::Modified: {
      const std::string article = id.dump_count > 1 ? "a" : "the";
      std::string detail;
      // A modified disc with a dump's very size has been hashed, or it would have been judged by
      // size. The closest dump is then at distance 0, so `dump_version` names one of that size.
      if (id.size_match) {
        detail = "not " + article + " retail dump: the size of the v" + id.dump_version +
                 " dump, a different SHA-1";
      } else {
        detail = "not " + article + " retail dump: " + Thousands(id.image_bytes) + " bytes vs " +
                 Thousands(id.dump_bytes);
        if (id.dump_count >= 2)
          detail += " (v" + id.dump_version + ", the closest of " + std::to_string(id.dump_count) + ")";
      }
      if (id.list_checked) {
        // The three kinds are merged for one count, while at most three names are shown. Differing
        // files come first, then extra ones, then missing ones.
        std::vector<std::string> off = id.differing_files;
        off.insert(off.end(), id.extra_files.begin(), id.extra_files.end());
        off.insert(off.end(), id.missing_files.begin(), id.missing_files.end());
        if (off.empty()) {
          detail += "; every file matches the retail file list";
        } else {
          detail += "; " + std::to_string(off.size()) +
                    (off.size() == 1 ? " file differs" : " files differ") +
                    " from the retail file list: " + JoinNamed(off, 3, ", ");
        }
      }
      return "modified " + region + " image" + name + " (" + detail + "; " + volume + ")";
    }
    case DiscIdentity::Verdict::Unknown: {
      // The two reasons follow the two branches in which JudgeUnverified gives this verdict.
      const std::string reason = id.has_dumps ? "its program is not a known retail executable"
                                              : "no retail dump of this program is known";
      return "unknown but plausible " + region + " image" + name + " (" + reason + "; " + volume + ")";
    }
    default: {
      // A refusal can come before the region, name or volume is known, so each part has wording
      // for its absence.
      const std::string kind = id.region == DiscRegion::Unknown ? "disc" : region + " image";
      std::string missing;
      if (!id.missing_files.empty()) missing = "missing: " + JoinNamed(id.missing_files, 3, ", ") + "; ";
      return "refused " + kind + name + " (" + missing + volume + ")";
    }
  }
}

std::string ClassifyUnescaped(const DiscIdentity& id) {
  const std::string name2 = id.serial.empty() ? id.executable : id.serial;
  std::string dump = name2;
  // The version is needed only when the serial has several dumps to tell apart.
  if (id.dump_count > 1) dump += " v" + id.dump_version;
  dump += "'s dump";
  const std::string region = RegionName(id.region);
  switch (id.verdict) {
    case DiscIdentity::Verdict::Retail:
      return "retail " + name2 + " v" + id.dump_version + " (Kessin)";
    case DiscIdentity::Verdict::RetailSize:
      return region + " image with the size of " + dump + " (not verified)";
    case DiscIdentity::Verdict::Modified: {
      std::string size;
      if (id.image_bytes > id.dump_bytes)
        size = Thousands(id.image_bytes - id.dump_bytes) + " bytes larger than " + dump;
      else if (id.image_bytes < id.dump_bytes)
        size = Thousands(id.dump_bytes - id.image_bytes) + " bytes smaller than " + dump;
      else
        size = "the size of " + dump + ", other contents";
      return "modified " + region + " image (not a known retail dump; " + size + ")";
    }
    case DiscIdentity::Verdict::Unknown: return "unknown but plausible";
    default: return "refused";
  }
}

}  // namespace

// The volume id, the executable's name and the file names come from the image.
std::string DescribeDisc(const DiscIdentity& id) {
  // Escaping is done last, on the finished line, so it covers every part wherever it was inserted.
  return orvo::text::EscapeControls(DescribeUnescaped(id));
}

std::string ClassifyDisc(const DiscIdentity& id) {
  return orvo::text::EscapeControls(ClassifyUnescaped(id));
}

}  // namespace orvo::app
