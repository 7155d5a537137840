#pragma once
// IsoFs: the read-only ISO 9660 volume over a disc image of 2,048-byte sectors or of raw
// 2,352-byte sectors (mode 1 or mode 2 form 1). Offsets are in the disc's user-data space: byte n
// of the volume is byte n mod 2,048 of logical sector n / 2,048.
//
// The image is outside input: every extent, record length and identifier length read from it is
// checked against the image and the directory buffer before it is used. Reads are positioned, so
// one open volume serves several threads; Open and Close must not race with reads.

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::app {

class IsoFs {
 public:
  struct Entry {
    uint32_t sector = 0;        // first logical sector of the extent
    uint32_t size = 0;          // data length in bytes
    bool directory = false;     // file flags bit 1
    uint8_t recorded[7] = {};   // recording date and time as stored, never interpreted
    std::string name;           // identifier as recorded (ZORBI.BH;1); "/" for the root
  };

  IsoFs() = default;
  IsoFs(const IsoFs&) = delete;
  IsoFs& operator=(const IsoFs&) = delete;
  virtual ~IsoFs();

  // Opens the image read-only. On failure `error` (may be null) gets one line and the volume is
  // closed. Reopening drops all earlier state.
  virtual bool Open(const std::string& path, std::string* error);
  virtual void Close();
  // Looks a file or directory up: components split at "/" and "\", a leading "cdrom...:" dropped,
  // names compared without ASCII case and with or without the recorded ";1". Never the root.
  virtual bool Find(const std::string& path, Entry* entry) const;
  // Replaces `entries` with the directory's records (less "." and ".."), in on-disc order. True
  // when the whole extent was walked; a malformed record ends the walk with false and keeps what
  // was appended before it.
  virtual bool List(const Entry& directory, std::vector<Entry>* entries) const;
  // Reads user-data bytes at a volume offset, clipped at the end of the volume; the count read.
  virtual uint64_t ReadBytes(uint64_t offset, uint64_t length, void* buffer) const;
  virtual uint64_t ImageBytes() const { return image_bytes_; }

  // Whole 2,048-byte sectors read.
  uint32_t ReadSectors(uint32_t first, uint32_t count, void* buffer) const;

  bool FindInDirectory(const Entry& directory, const std::string& name, Entry* entry) const;
  static bool IdentifierMatches(const std::string& recorded, const std::string& wanted);

  bool IsOpen() const { return fd_ >= 0; }
  uint64_t FileBytes() const { return file_bytes_; }
  uint32_t SectorSize() const { return sector_size_; }
  uint32_t DataOffset() const { return data_offset_; }
  uint32_t VolumeSectors() const { return volume_sectors_; }
  const std::string& VolumeId() const { return volume_id_; }

  // The root directory; callers copy it to list the root.
  Entry root;

 private:
  // Reads a directory's whole extent (size rounded up to whole sectors, zero-filled); false when
  // the volume is closed, the size is 0, the extent lies outside the volume or a sector is short.
  bool ReadDirectory(const Entry& directory, std::vector<uint8_t>* buffer) const;
  // Walks the records of a directory buffer; `visit` returns true to stop. The walk's result:
  // 1 reached the end, 0 stopped by `visit`, -1 a malformed record.
  template <typename Visit>
  static int WalkRecords(const std::vector<uint8_t>& buffer, uint32_t size, Visit visit);

  int fd_ = -1;
  uint64_t image_bytes_ = 0;
  uint64_t file_bytes_ = 0;
  uint32_t sector_size_ = 2048;
  uint32_t data_offset_ = 0;
  uint32_t volume_sectors_ = 0;
  std::string volume_id_;
};

}  // namespace orvo::app
