#pragma once
// qr::Files: the game's file calls. The game opens disc files by path, reads them into its memory,
// moves their positions and closes them; the handle table is title::Files over the disc service's
// volume (so disc mods are seen here too) and the guest memory. Reads go straight to the volume,
// synchronously. The open handles travel in the savestate section "QRFL".
//
// Game thread only; no lock.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/files/files.h"
#include "engine/ipu/guest_memory.h"

namespace qr {

class Disc;

class Files {
 public:
  // The game's memory as the handle table sees it, through the checked guest accessors.
  class Memory : public orvo::ipu::GuestMemory {
   public:
    uint8_t* Translate(uint32_t address, size_t size) override;
    uint32_t Read32(uint32_t address) override;
    void Write32(uint32_t address, uint32_t value) override;
  };

  static constexpr size_t kMaxGamePath = 1024;  // bytes the game's path may take with its NUL

  // Opens the disc, makes the handle table over the adaptor and the disc's volume (even when the
  // disc did not open) and registers "QRFL".
  explicit Files(Disc& disc);
  ~Files();
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // The disc path of a game path: "cdrom0:\" + the path with a-z upper-cased and "/" made "\",
  // cut once the text has reached 253 characters, + ";1".
  static std::string DiscPath(const char* game_path);

  void Reset();
  // No path: -22; else opens the disc path of the game's path.
  int Open(const char* path, int mode);
  int Close(int handle);
  int Read(int handle, unsigned int address, int count);
  int Write(int handle, unsigned int address, int count);
  int Seek(int handle, int offset, int whence);

  // The section's capture and restore.
  void Capture(std::vector<uint8_t>& payload) const;
  bool RestoreSection(const std::vector<uint8_t>& payload, std::string* error);
  // Decodes and checks a payload against the volume without applying it.
  bool CheckSection(const std::vector<uint8_t>& payload, std::string* error) const;

  title::Files& table() { return *files_; }
  const title::Files& table() const { return *files_; }

  // The file service the game's imports and the section reach: the last one made that lives.
  static Files* Bound();

 private:
  std::unique_ptr<Memory> memory_;
  std::unique_ptr<title::Files> files_;
};

}  // namespace qr
