// The GS pixel storage modes and their addressing in the 4 MiB GS local memory: the thirteen
// modes' geometry (page, block and column sizes) and the GS's swizzled arrangement of blocks in a
// page and of elements in a block. Addresses are element addresses (in units of the mode's
// storage bits) or byte addresses, always wrapped to the memory, so no coordinate, base or width
// taken from a texture's registers can name a byte outside it. Pure functions; thread-safe.
#pragma once

#include <cstdint>

namespace orvo::gs {

// The 6-bit pixel storage mode field of the GS registers.
using Psm = uint8_t;

enum PsmCode : Psm {
  kPsmCt32 = 0,
  kPsmCt24 = 1,
  kPsmCt16 = 2,
  kPsmCt16S = 10,
  kPsmT8 = 19,
  kPsmT4 = 20,
  kPsmT8H = 27,
  kPsmT4HL = 36,
  kPsmT4HH = 44,
  kPsmZ32 = 48,
  kPsmZ24 = 49,
  kPsmZ16 = 50,
  kPsmZ16S = 58,
};

inline constexpr uint32_t kGsMemoryBytes = 0x400000;
inline constexpr uint32_t kGsPageBytes = 8192;
inline constexpr uint32_t kGsBlockBytes = 256;
inline constexpr uint32_t kGsColumnBytes = 64;

struct PsmDescriptor {
  Psm code;
  const char* name;
  uint8_t family;         // swizzle family: 0 32-bit, 1 16-bit, 2 8-bit, 3 4-bit
  uint8_t bits;           // storage bits per element
  uint8_t index_bits;     // indexed modes
  uint8_t index_shift;
  uint16_t page_width;    // pixels
  uint16_t page_height;
  uint8_t block_width;
  uint8_t block_height;
  uint8_t slot_width;     // pixels covered by one 64-byte transfer slot (the block width)
  uint8_t column_height;  // rows per column
  bool is_depth;
  bool is_indexed;
  bool index_high;        // the index sits in the high bits of a 32-bit element
};

class PsmLayout {
 public:
  static constexpr int kModes = 13;

  static const PsmDescriptor* Table();  // kModes descriptors, PSMCT32 first
  // The mode's descriptor; PSMCT32's for a code without one.
  static const PsmDescriptor& Describe(Psm psm);
  // The low 6 bits of `field`; true (and the code) when the mode exists.
  static bool FromField(uint32_t field, Psm* psm);
  // Position of the mode in Table(), or -1.
  static int IndexOf(Psm psm);

  static uint32_t ElementsPerPage(Psm psm);
  static uint32_t ElementsPerBlock(Psm psm);
  static uint32_t ElementsPerColumn(Psm psm);
  static uint32_t MemoryElements(Psm psm);  // elements in the 4 MiB memory
  static uint32_t PagesPerRow(Psm psm, uint32_t bw);

  static uint32_t BlockInPage(Psm psm, uint32_t block_x, uint32_t block_y);
  static uint32_t ElementInBlock(Psm psm, uint32_t x, uint32_t y);
  static uint32_t ElementInPage(Psm psm, uint32_t x, uint32_t y);

  // Element address of pixel (x, y) of a buffer at block pointer `bp` (256-byte units) with
  // width `bw` (64-pixel units), wrapped to the memory.
  static uint32_t PixelAddress(Psm psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw);
  // The byte holding the pixel (for 4-bit modes, the byte holding its nibble).
  static uint32_t PixelByteAddress(Psm psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw);
  // 4 when a 4-bit pixel is the high nibble of its byte, else 0.
  static uint32_t PixelBitInByte(Psm psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw);

  // Byte addresses along one row, with the row's page, block and element parts computed once.
  class RowAddresser {
   public:
    void Begin(Psm psm, uint32_t y, uint32_t bp, uint32_t bw);
    uint32_t ByteAddress(uint32_t x) const;

   private:
    const uint16_t* block_row_ = nullptr;   // block numbers of the row's block row
    const uint16_t* element_row_ = nullptr; // element numbers of the row inside a block
    uint32_t row_base_ = 0;      // element address of the row's first page, plus the base
    uint32_t elements_per_page_ = 0;
    uint32_t page_width_shift_ = 0;
    uint32_t block_width_shift_ = 0;
    uint32_t block_width_mask_ = 0;
    uint32_t block_shift_ = 0;   // log2 of the elements per block
    uint32_t page_x_mask_ = 0;
    uint32_t element_mask_ = 0;  // memory elements - 1
    uint32_t byte_shift_ = 0;    // element address to byte address: >> for 4 bits, << else
    bool nibbles_ = false;
  };
};

}  // namespace orvo::gs
