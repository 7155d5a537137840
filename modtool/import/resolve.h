#pragma once
// What a path handed to the mod tool holds: the kind of mod, one phrase for people that says what
// was found (or why it is not a mod), the mod's display name and, for a mod folder, its id. On
// request a zip is unpacked into a work folder so that later stages only see plain files. The id
// a mod gets in the mods folder is made from its name here too.

#include <cstdint>
#include <string>
#include <vector>

#include "modtool/formats/progress.h"

namespace qr::modimport {

enum class Kind : int32_t {
  modcrate = 0,
  iso = 1,
  xdelta = 2,
  ppf = 3,
  bps = 4,
  folder = 5,
  none = 6,
};

// The stored word ("modcrate" ... "folder"; empty for not a mod) and the phrase for people.
const char* SourceKindName(Kind kind);
const char* KindLabel(Kind kind);

// The kind of the path, without unpacking anything; `detected` receives the phrase. Never throws.
Kind Detect(const std::string& path, std::string* detected = nullptr);

// The id the mod would get in the mods folder ("" when the path is not a mod), and its name.
std::string ModIdFor(const std::string& path, std::string* name = nullptr);

struct Resolved {
  Kind kind = Kind::none;
  std::string detected;
  std::string path;  // where the content lies (the file inside a folder, the unpacked copy)
  std::string name;
  bool zipped = false;
  bool is_mod_folder = false;
  std::string id;
  // Zip entries not taken, each as its name and why in brackets, in the zip's order; for a folder
  // or a crate folder, the symbolic links its walk does not take.
  std::vector<std::string> left_out;
};

// The one note line naming the zip entries (or the folder's links) that were not taken; empty when
// there are none.
std::string LeftOutNote(const Resolved& resolved);

// Classifies the path; with an unpack folder, also unpacks a zip there (the plan serves progress
// and cancel of the unpacking). False only when unpacking failed.
bool Resolve(const std::string& path, const std::string& unpack, Resolved* out,
             detail::Plan* plan = nullptr, std::string* error = nullptr);
bool ResolveZip(const std::string& path, const std::string& unpack, Resolved* out,
                detail::Plan* plan = nullptr, std::string* error = nullptr);

// The display name of a resolved mod, and the id made from a name.
std::string ModName(const Resolved& resolved, const std::string& path);
std::string MakeId(const std::string& name);

// Head classes of SniffHead.
enum HeadClass : int { kHeadImage = 0, kHeadVcdiff = 1, kHeadPpf = 2, kHeadBps = 3, kHeadZip = 4,
                       kHeadNone = 5 };
constexpr size_t kHeadBytes = 37664;

std::vector<uint8_t> FileHead(const std::string& path, size_t count = kHeadBytes);
int SniffHead(const std::vector<uint8_t>& head, std::string* reason = nullptr,
              bool* unrecognised = nullptr);
bool NoteName(const std::string& name);
std::string CrateName(const std::string& info_text);

// The built-in mods' ids, which imported mods never take.
bool BuiltInId(const std::string& id);
// Whether the text is a mod id a mod.json may carry: 1 to 64 of a-z, 0-9 and "_".
bool ValidId(const std::string& id);

namespace detail {
// Free space of the volume holding a path (0 when unknown). Tests swap in their own answer.
using FreeBytesFn = uint64_t (*)(const std::string& path);
extern FreeBytesFn g_free_bytes;

// The largest file a mod may write: the most a disc file's 32-bit size (and the game's) can say.
inline constexpr uint64_t kLargestDiscFile = 0xFFFFFFFFu;
// Refuses, with a lower-case fragment in `error`, a file of `size` bytes past kLargestDiscFile;
// `what` names it ("the mod's DATA/X.BIN").
bool FitsADiscFile(const std::string& what, uint64_t size, std::string* error);
// Refuses, likewise, `bytes` that the free space of the mods folder's volume cannot take (a free
// space the host does not know, 0, lets the write find out).
bool FitsTheModsFolder(uint64_t bytes, const std::string& mods, std::string* error);
}  // namespace detail

}  // namespace qr::modimport
