/*
 * Holds three JSON texts that stand in for disc tables: two file lists and one table of dumps and
 * programs. They deliberately mix spellings, value types and optional keys, so code that reads
 * them has to normalise before it compares. The tables refer to one another through serials and
 * executable names, so a change to one of those must be made in the others too.
 */
#pragma once
// Disc tables of MADE-UP values for tests: the real sizes and digests of the releases are not
// known to this project. Every number and digest below is invented; none identifies a real disc.
// Shapes follow the real tables: two file lists (North American first) and a known-dumps table.

namespace qr::fixtures {

// The json delimiter is needed because the title ends in a parenthesis followed by a quote, which
// would close a plain raw string. Paths come with backslashes, a leading separator, a version
// suffix or lower case, and the last file has no "core" key.
inline constexpr const char kFakeNtscUFiles[] = R"json({
  "kind": "files", "schema": 2, "id": "ntsc-u", "title": "Zorbi Velkorn (test)",
  "region": "NTSC-U", "serial": "SLUS-20000", "executable": "slus_200.00", "volume_id": "ZORBI",
  "retail": true, "provenance": "invented for tests", "sectors": 1234, "made_by": "tests",
  "elf": {"entry": "0x00100008", "machine": 8, "bytes": 9000},
  "files": [
    {"path": "SYSTEM.CNF", "bytes": 44, "sha256": "1111111111111111111111111111111111111111111111111111111111111111", "core": true},
    {"path": "SLUS_200.00", "bytes": 9000, "sha256": "2222222222222222222222222222222222222222222222222222222222222222", "core": true},
    {"path": "\\ZORBI6\\ZORBI.BH;1", "bytes": 5000, "sha256": "33333333333333333333333333333333333333333333333333333333333333AA", "core": true},
    {"path": "ZORBI6/ZORBI.BD", "bytes": 70000, "sha256": "4444444444444444444444444444444444444444444444444444444444444444", "core": true},
    {"path": "zorbi6/music.mh", "bytes": 100, "sha256": "5555555555555555555555555555555555555555555555555555555555555555", "core": true},
    {"path": "ZORBI6/MUSIC.MB", "bytes": 200, "sha256": "6666666666666666666666666666666666666666666666666666666666666666", "core": true},
    {"path": "FMV/INTRO.PSS", "bytes": 300, "sha256": "7777777777777777777777777777777777777777777777777777777777777777"}
  ]
})json";

// A smaller list, with "retail" false and without the title, sectors, provenance and elf keys of
// the list above, so a reader cannot count on those being present.
inline constexpr const char kFakePalFiles[] = R"json({
  "kind": "files", "schema": 2, "id": "pal", "region": "PAL", "serial": "SLES-50000",
  "executable": "SLES_500.00", "volume_id": "ZORBI", "retail": false,
  "files": [
    {"path": "SYSTEM.CNF", "bytes": 44, "sha256": "8888888888888888888888888888888888888888888888888888888888888888", "core": true},
    {"path": "SLES_500.00", "bytes": 9100, "sha256": "9999999999999999999999999999999999999999999999999999999999999999", "core": true}
  ]
})json";

// Numbers appear both bare and quoted, as in id 101 and "102", and hex digits in both cases. One
// release is written "slus_200.00" under dumps and "SLUS 20000" under programs. The third dump has
// no region and is marked as not a game. The program sizes 9100 and 9000 equal those of the
// executables in the file lists, but their digests differ, so a match on size does not imply one
// on digest.
inline constexpr const char kFakeKessin[] = R"json({
  "kind": "kessin", "schema": 1, "about": "invented for tests", "retrieved": "never",
  "dumps": [
    {"id": 101, "url": "https://example.invalid/101", "title": "Zorbi Velkorn", "serial": "SLES-50000",
     "region": "PAL", "region_words": "Europe", "version": "1.00", "volume_id": "ZORBI",
     "sectors": 1000, "bytes": 2048000, "crc32": "DEADBEEF", "md5": "ABCDEF", 
     "sha1": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "languages": "En,Fr"},
    {"id": "102", "serial": "slus_200.00", "region": "ntsc-u", "bytes": 4096000, "crc32": "0badf00d",
     "sha1": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"},
    {"id": 103, "serial": "SLED-50000", "bytes": 1024000, "crc32": "12345678",
     "sha1": "cccccccccccccccccccccccccccccccccccccccc", "game": false, "why": "a demo disc"}
  ],
  "programs": [
    {"serial": "SLES-50000", "executable": "sles_500.00", "bytes": 9100,
     "sha256": "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD", "source": "tests"},
    {"serial": "SLUS 20000", "executable": "SLUS_200.00", "bytes": "9000",
     "sha256": "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee"}
  ]
})json";

}  // namespace qr::fixtures
