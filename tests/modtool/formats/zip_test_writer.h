// A small zip writer for the zip reader's tests: every field can be set by hand, so damaged,
// split, ZIP64 and odd archives can be made exactly. The bytes of an entry are written as given
// (already compressed when the method says so).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/host/crc32.h"

namespace qr::modimport::testing {

class ZipWriter {
 public:
  struct Item {
    std::string name;           // raw name bytes
    std::vector<uint8_t> data;  // bytes stored after the local header
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint64_t size = 0;  // uncompressed size recorded in the central directory
    // ZIP64: write these values as 0xFFFFFFFF in the central header and put the 64-bit forms in
    // an extended-information field.
    bool zip64_size = false;
    bool zip64_compressed = false;
    bool zip64_offset = false;
    std::vector<uint8_t> extra_before;  // other extra fields, written before the ZIP64 one
  };

  // A stored entry whose CRC and size match its bytes.
  Item& AddStored(const std::string& name, const std::string& text) {
    Item item;
    item.name = name;
    item.data.assign(text.begin(), text.end());
    item.crc = orvo::app::Crc32::Of(item.data.data(), item.data.size());
    item.size = item.data.size();
    items_.push_back(item);
    return items_.back();
  }
  // An entry of any method with its uncompressed bytes' CRC and size.
  Item& AddCompressed(const std::string& name, std::vector<uint8_t> compressed, uint16_t method,
                      const std::vector<uint8_t>& plain) {
    Item item;
    item.name = name;
    item.data = std::move(compressed);
    item.method = method;
    item.crc = orvo::app::Crc32::Of(plain.data(), plain.size());
    item.size = plain.size();
    items_.push_back(item);
    return items_.back();
  }

  // End-record options.
  uint16_t disk = 0;
  uint16_t directory_disk = 0;
  int64_t count_override = -1;   // entry count to record instead of the real one
  bool zip64_end = false;        // write a ZIP64 end record and locator, markers in the end record
  bool zip64_locator = true;     // with zip64_end: write the locator
  std::string comment;

  // Where things landed in the last Build.
  uint64_t directory_offset = 0;
  uint64_t end_offset = 0;

  std::vector<uint8_t> Build() {
    std::vector<uint8_t> out;
    std::vector<uint64_t> offsets;
    for (const Item& item : items_) {
      offsets.push_back(out.size());
      Put32(out, 0x04034B50);
      Put16(out, 20);
      Put16(out, item.flags);
      Put16(out, item.method);
      Put32(out, 0);  // time and date
      Put32(out, item.crc);
      Put32(out, static_cast<uint32_t>(item.data.size()));
      Put32(out, static_cast<uint32_t>(item.size));
      Put16(out, static_cast<uint16_t>(item.name.size()));
      Put16(out, 0);
      out.insert(out.end(), item.name.begin(), item.name.end());
      out.insert(out.end(), item.data.begin(), item.data.end());
    }
    directory_offset = out.size();
    for (size_t i = 0; i < items_.size(); ++i) {
      const Item& item = items_[i];
      std::vector<uint8_t> extra = item.extra_before;
      std::vector<uint8_t> z64;
      if (item.zip64_size) Put64(z64, item.size);
      if (item.zip64_compressed) Put64(z64, item.data.size());
      if (item.zip64_offset) Put64(z64, offsets[i]);
      if (!z64.empty()) {
        Put16(extra, 0x0001);
        Put16(extra, static_cast<uint16_t>(z64.size()));
        extra.insert(extra.end(), z64.begin(), z64.end());
      }
      Put32(out, 0x02014B50);
      Put16(out, 45);
      Put16(out, 45);
      Put16(out, item.flags);
      Put16(out, item.method);
      Put32(out, 0);
      Put32(out, item.crc);
      Put32(out, item.zip64_compressed ? 0xFFFFFFFFu : static_cast<uint32_t>(item.data.size()));
      Put32(out, item.zip64_size ? 0xFFFFFFFFu : static_cast<uint32_t>(item.size));
      Put16(out, static_cast<uint16_t>(item.name.size()));
      Put16(out, static_cast<uint16_t>(extra.size()));
      Put16(out, 0);  // comment
      Put16(out, 0);  // disk
      Put16(out, 0);  // internal attributes
      Put32(out, 0);  // external attributes
      Put32(out, item.zip64_offset ? 0xFFFFFFFFu : static_cast<uint32_t>(offsets[i]));
      out.insert(out.end(), item.name.begin(), item.name.end());
      out.insert(out.end(), extra.begin(), extra.end());
    }
    const uint64_t directory_size = out.size() - directory_offset;
    const uint64_t count = count_override >= 0 ? static_cast<uint64_t>(count_override) : items_.size();
    if (zip64_end) {
      const uint64_t record = out.size();
      Put32(out, 0x06064B50);
      Put64(out, 44);
      Put16(out, 45);
      Put16(out, 45);
      Put32(out, 0);
      Put32(out, 0);
      Put64(out, count);
      Put64(out, count);
      Put64(out, directory_size);
      Put64(out, directory_offset);
      if (zip64_locator) {
        Put32(out, 0x07064B50);
        Put32(out, 0);
        Put64(out, record);
        Put32(out, 1);
      }
    }
    end_offset = out.size();
    Put32(out, 0x06054B50);
    Put16(out, disk);
    Put16(out, directory_disk);
    Put16(out, zip64_end ? 0xFFFF : static_cast<uint16_t>(count));
    Put16(out, zip64_end ? 0xFFFF : static_cast<uint16_t>(count));
    Put32(out, zip64_end ? 0xFFFFFFFFu : static_cast<uint32_t>(directory_size));
    Put32(out, zip64_end ? 0xFFFFFFFFu : static_cast<uint32_t>(directory_offset));
    Put16(out, static_cast<uint16_t>(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
  }

  static void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
  }
  static void Put64(std::vector<uint8_t>& out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
  }
  // Overwrites a little-endian field of a built zip.
  static void Poke(std::vector<uint8_t>& zip, uint64_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) zip[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }

 private:
  std::vector<Item> items_;
};

}  // namespace qr::modimport::testing
