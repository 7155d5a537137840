#pragma once
// qr::archive: the host's read-only view of the game's archive index ZORBI6/ZORBI.BH, which names
// every entry of the data file ZORBI6/ZORBI.BD and says where its bytes lie. A process-wide table,
// built lazily once per disc volume, answers where a named entry lies on the disc and which entry
// covers a disc byte.
//
// Index format: a u32 header word (skipped), then records to the end of the file: u32 name length
// n (1 to 512 here), n name bytes (backslash-separated path, any case, no terminator; trailing NULs
// are not part of the name), u32 offset in ZORBI.BD, u32 size; little-endian, no padding; at most
// 1 MiB. An index that breaks these bounds, or names bytes past the end of ZORBI.BD, is unusable
// whole: every lookup answers "not found", and one "[qr.io]" line says why.
//
// Game thread only; no lock.

#include <cstdint>
#include <string>

#include "engine/app/host/iso_fs.h"
#include "hle/disc/archive_index.h"

namespace qr::archive {

struct Entry {
  uint64_t offset = 0;  // byte of the volume's image where the entry begins
  uint32_t size = 0;
};

// True and the entry when the name (compared after ASCII lower-casing only) is in the index; a
// name that occurs twice answers its later record.
bool Find(const std::string& name, Entry* entry);
// True and the entry when the entry that begins last at or before the byte covers it.
bool EntryAt(uint64_t byte, Entry* entry);

// The same over an explicit volume (the disc service's, once it is open); the table is rebuilt
// only when the volume differs from the one it was built from.
bool Find(const orvo::app::IsoFs& volume, const std::string& name, Entry* entry);
bool EntryAt(const orvo::app::IsoFs& volume, uint64_t byte, Entry* entry);

namespace testing {
// Forgets the table. Tests only.
void Reset();
}  // namespace testing

}  // namespace qr::archive
