/*
 * Turns typed values into little-endian bytes and copies them into guest memory through one
 * bounds-checked lookup. The wider writers are built on the narrower ones, down to Bytes, and
 * return the image so that calls chain. A failed lookup records a non-fatal test failure and skips
 * only that copy, so the rest of a chain still runs.
 */
#include "tests/game/kit/guest_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/bytes.h"

namespace qr::testkit {

uint8_t* GuestImage::At(uint32_t address, size_t size) const {
  uint8_t* p = memory_.Pointer(address, size);
  if (p == nullptr) ADD_FAILURE() << "guest image: " << size << " bytes at 0x" << std::hex << address
                                  << " lie outside guest memory";
  return p;
}

GuestImage& GuestImage::Bytes(uint32_t address, const void* data, size_t size) {
  if (uint8_t* p = At(address, size)) std::memcpy(p, data, size);
  return *this;
}

GuestImage& GuestImage::U8(uint32_t address, uint8_t value) { return Bytes(address, &value, 1); }

GuestImage& GuestImage::U16(uint32_t address, uint16_t value) {
  uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  return Bytes(address, b, 2);
}

GuestImage& GuestImage::U32(uint32_t address, uint32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(value >> (8 * i));
  return Bytes(address, b, 4);
}

// The halves are checked separately: a value that straddles the end of guest memory leaves its low
// half written and fails on the high one.
GuestImage& GuestImage::U64(uint32_t address, uint64_t value) {
  U32(address, uint32_t(value));
  return U32(address + 4, uint32_t(value >> 32));
}

GuestImage& GuestImage::F32(uint32_t address, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return U32(address, bits);
}

GuestImage& GuestImage::Words(uint32_t address, std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) {
    U32(address, w);
    address += 4;
  }
  return *this;
}

GuestImage& GuestImage::String(uint32_t address, std::string_view text) {
  Bytes(address, text.data(), text.size());
  return U8(address + uint32_t(text.size()), 0);
}

GuestImage& GuestImage::ClassTable(uint32_t address, std::initializer_list<ClassSlot> slots) {
  for (const ClassSlot& s : slots) {
    U16(address, uint16_t(s.adjust));
    U16(address + 2, uint16_t(s.second));
    U32(address + 4, s.index);
    address += 8;
  }
  return *this;
}

// Outside guest memory this answers 0 after the failure is recorded, so code that follows links
// until a zero word stops there.
uint32_t GuestImage::ReadU32(uint32_t address) const {
  const uint8_t* p = At(address, 4);
  return p != nullptr ? orvo::bytes::Load32(p) : 0;
}

float GuestImage::ReadF32(uint32_t address) const {
  uint32_t bits = ReadU32(address);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace qr::testkit
