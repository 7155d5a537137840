// qr::Saves: the memory-card service behind the game's saves imports. It owns two card sets
// (title::SaveStorage): the vanilla card under the memory-card folder, and the "-mods" card under
// the same folder name with "-mods" appended, used while any mod is on so that saves made with
// mods never touch the vanilla card (seeded once as a copy of it, links neither followed nor
// copied). A switch of cards waits until neither card runs a request or holds a completion not yet
// delivered, so the result the game polls for is never left on the card switched away from.
//
// Names, sizes and buffers come from guest memory and are checked before a request is built (the
// storage's Name rule, the 2 MiB limit, every range inside guest memory); the "QRSV" savestate
// section is outside input and is bounded before it is read; a refused section changes neither
// card. Game thread only; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/saves/save_storage.h"
#include "engine/savestate/savestate.h"

namespace qr {

class Clock;
struct Settings;

class Saves {
 public:
  static constexpr uint32_t kSectionVersion = 2;

  // Registers "QRSV" (reaching the service through the locator).
  Saves(Clock& clock, const Settings& settings);

  uint32_t Initialise(uint32_t prefix, uint32_t serial);
  int32_t Update(uint32_t port, uint32_t slot, uint32_t info);
  void GetResult(uint32_t result, uint32_t operation);
  uint32_t Format(uint32_t port, uint32_t slot);
  uint32_t CreateSave(uint32_t port, uint32_t slot, uint32_t name);
  uint32_t MeasureSave(uint32_t port, uint32_t slot, uint32_t name, uint32_t value);
  uint32_t FindFile(uint32_t port, uint32_t slot, uint32_t name, uint32_t file, uint32_t size,
                    uint32_t entry);
  uint32_t Write(uint32_t port, uint32_t slot, uint32_t name, uint32_t file, uint32_t data,
                 int32_t size);
  uint32_t Read(uint32_t port, uint32_t slot, uint32_t name, uint32_t file, uint32_t buffer,
                int32_t size);

  std::string CardDirectory() const;
  // Follows whether a mod is on, once both cards are idle.
  void SyncCard();
  title::SaveStorage& Active();
  // Delivers the active card's completion to the pending outputs.
  void Publish();

  void Serialize(std::vector<uint8_t>& payload);
  bool Restore(const orvo::savestate::Blob& blob, std::string* error);

  bool on_mods_card() const { return on_mods_card_; }
  bool has_mods_storage() const { return mods_ != nullptr; }

 private:
  struct Outputs {
    uint32_t value = 0, entry = 0, data = 0, capacity = 0;
  };
  title::SaveStorage::Config Config(const std::string& root) const;
  bool Idle(const title::SaveStorage* storage) const;
  void MakeModsStorage();
  uint32_t Submit(title::SaveStorage::Request request, bool valid, const Outputs& outputs);
  void CaptureCard(title::SaveStorage* storage, bool active, const char* word,
                   std::vector<uint8_t>& out);

  Clock& clock_;
  std::string card_folder_;
  std::string prefix_, serial_;
  std::unique_ptr<title::SaveStorage> vanilla_;
  std::unique_ptr<title::SaveStorage> mods_;
  Outputs outputs_;
  bool vanilla_started_ = false;
  bool mods_started_ = false;
  bool on_mods_card_ = false;
};

}  // namespace qr
