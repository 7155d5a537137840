#pragma once
// PPF 1.0, 2.0 and 3.0 patches: header reading, the check of the image against the patch's
// validation block and declared size, and applying the records to a copy of the image.

#include <cstdint>
#include <string>

#include "modtool/formats/patch_header.h"

namespace qr::modimport::detail {

// Where the parts of a PPF patch lie.
struct PpfLayout {
  uint32_t version = 0;          // 1, 2 or 3
  uint64_t records_start = 0;    // file offset of the first record
  uint64_t records_end = 0;      // start of the FILE_ID.DIZ trailer, else the end of the file
  bool undo = false;             // 3.0: every record carries undo bytes after its data
  bool validation = false;       // a 1,024-byte validation block at file offset 60
  uint64_t validation_offset = 0x9320;  // where in the image the block must match (BIN; GI 0x80A0)
  uint32_t image_size = 0;       // 2.0: declared image size (0 = not declared)
};

// Reads the header of the open patch file into header and layout.
bool PpfParse(io::File& patch, PatchHeader* header, PpfLayout* layout, std::string* error);

// Judges the image at image_path against the parsed patch (declared size, validation block).
bool PpfCheck(io::File& patch, const PpfLayout& layout, const std::string& image_path,
              std::string* error);

// Copies the image to output_path and writes the patch's records over it.
bool ApplyPpf(const std::string& patch_path, const std::string& image_path,
              const std::string& output_path, const PatchProgress& progress, PatchHeader* header,
              std::string* error);

}  // namespace qr::modimport::detail
