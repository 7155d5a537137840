#pragma once
// Writes a finished change set as a mod folder the game lays over the player's disc: disc/<path>
// for whole files, disc/<path>.ranges with data/<path>.bin for composed ones, and last mod.json.
// The writer never renames or removes anything; the import writes into a staging folder and moves
// it into place.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/hash/sha256.h"
#include "modtool/formats/files.h"
#include "modtool/formats/json.h"
#include "modtool/import/change_set.h"
#include "modtool/import/disc_record.h"
#include "modtool/import/report.h"

namespace qr::modimport::detail {

// What was imported, carried into the manifest's "source".
struct SourceRecord {
  std::string kind;    // SourceKindName of the mod's kind
  std::string file;    // last component of the path the user gave
  std::string sha256;  // of what was imported
};

using Hasher = orvo::hash::Sha256;

bool WriteModFolder(const ChangeSet& changes, const Disc& disc, DiscRecord& record,
                    const std::string& folder, const std::string& id, const SourceRecord& source,
                    Plan* plan = nullptr, Report* report = nullptr, std::string* error = nullptr);

// Copies `length` bytes of the source from `offset`, appending them to `file` and feeding
// `hasher` (each optional), polling the plan after every chunk. The buffer must not be empty.
// `read_failed`, when given, tells a failed read of the source from the other failures.
bool CopyOut(const ByteSource& source, uint64_t offset, uint64_t length, io::File* file,
             Hasher* hasher, std::vector<uint8_t>& buffer, Plan* plan,
             bool* read_failed = nullptr);

// The bytes WriteModFolder writes for the change set's files: whole files and the mod's own bytes
// of composed ones (their ranges texts and the manifest are a few lines each).
uint64_t BytesToWrite(const ChangeSet& changes);
// Refuses (a lower-case fragment in `error`) a file of the change set past what a disc file
// holds, or a sum the mods folder has no room for, before anything of it is written.
bool ChangeSetFits(const ChangeSet& changes, const std::string& mods, std::string* error);

// The manifest's warnings: the change set's, then those of the executable comparison.
std::vector<std::string> ManifestWarnings(const ChangeSet& changes);
// The manifest document around the written "files" array.
json::Value BuildManifest(const ChangeSet& changes, const Disc& disc, const DiscRecord& record,
                          const std::string& id, const SourceRecord& source, json::Value files);

}  // namespace qr::modimport::detail
