// The ISO 9660 reader over an image file: open, the whole tree walked as identification and the
// mod tool's disc view walk it, a read of every file found, a lookup. Seeds: images of a few levels
// by the fixture writer (2,048-byte and raw sectors) and the hostile image of folders sharing
// extents.
#include <string>
#include <vector>

#include "engine/app/host/disc_walk.h"
#include "engine/app/host/iso_fs.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::InputFile file(data, size);
  orvo::app::IsoFs iso;
  if (!iso.Open(file.path(), nullptr)) return 0;
  std::vector<orvo::app::DiscFile> files;
  (void)orvo::app::WalkDisc(iso, orvo::app::DiscWalkRules{}, &files, nullptr);
  for (const orvo::app::DiscFile& f : files) {
    uint8_t buf[64];
    iso.ReadBytes(uint64_t{f.first_sector} * 2048, sizeof buf, buf);
  }
  orvo::app::DiscWalkRules strict;
  strict.skip_empty_names = true;
  strict.refuse_unsafe_names = true;
  (void)orvo::app::WalkDisc(iso, strict, &files, nullptr);
  orvo::app::IsoFs::Entry found;
  iso.Find("ZORBI6/ZORBI.BH", &found);
  return 0;
}

std::vector<std::string> QrFuzzSeeds() {
  qr::fixtures::IsoWriter iso;
  iso.SetVolumeId("ZORBI");
  iso.AddFile("SYSTEM.CNF", "BOOT2 = cdrom0:\\SLES_500.00;1\nVER = 1.00\nVMODE = PAL\n");
  iso.AddFile("SLES_500.00", std::string(300, 'e'));
  iso.AddFile("ZORBI6/ZORBI.BH", std::string(40, 'h'));
  iso.AddFile("ZORBI6/LEVELS/A/B/DEEP.BIN", "deep");
  iso.AddDirectory("EMPTY/SUB");
  return {iso.Build(), iso.Build(qr::fixtures::IsoSectors::kRawMode2),
          qr::fixtures::SharedExtentImage(4, 3)};
}
