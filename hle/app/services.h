// The process-wide service locator: it owns the host services the game's imports reach most often
// and makes each on first use from the published settings, in the order each needs: clock, disc,
// files, pads, IOP heap. Asking for a service makes everything before it in that chain. It also carries
// the two steps of the console's start-up that the game asks for (Initialise, StartServices),
// recorded in the "QRSY" section so that a loaded state brings the services into the same condition
// before the other sections are restored. Game thread only; no lock.
//
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/savestate/savestate.h"

namespace qr {

class Clock;
class Disc;
class Files;
class Saves;
class IoHeap;
class Pads;
namespace savestate_keys { struct State; }
namespace savestate_runner { struct State; }

class Services {
 public:
  static constexpr uint32_t kPayloadVersion = 1;
  static constexpr size_t kPayloadSize = 6;

  // The process-wide locator, made empty on first call and kept until exit.
  static Services& Get();
  // Destroys the locator and its services; the next Get starts empty. Tests only.
  static void ResetForTest();

  Clock& clock();
  Disc& disc();
  Files& files();
  Pads& pads();
  // The memory-card service, made after the pads service.
  Saves& saves();
  IoHeap& io();
  // The savestate keys' state (hle/savestate/keys.h) and the savestate runner's (runner.h), made on
  // first use; they go with the locator, so a test that resets it starts them afresh.
  savestate_keys::State& savestate_keys();
  savestate_runner::State& savestate_runner();

  // What exists now, without making anything.
  bool has_clock() const { return clock_ != nullptr; }
  bool has_disc() const { return disc_ != nullptr; }
  bool has_files() const { return files_ != nullptr; }
  bool has_pads() const { return pads_ != nullptr; }
  bool has_saves() const { return saves_ != nullptr; }
  bool has_io() const { return io_ != nullptr; }
  bool initialised() const { return initialised_; }
  bool started() const { return started_; }

  // Once per locator: the QRSY section, the clock, the disc opened (DVD media), every game file
  // handle closed; a disc that is not ready is reported and initialisation goes on.
  void Initialise();
  // Once per locator: Initialise, the console's IOP drivers counted, the pads initialised and the
  // SDL input installed on pad 0, the IOP heap reset, the audio service's sound driver side
  // initialised (its boundary hook added, the device opened).
  void StartServices();
  // Before a state's sections are restored: brings the services into the state's condition and makes
  // the IOP heap so its section is registered.
  void PrepareForRestore(const std::vector<orvo::savestate::Blob>& sections);
  void RegisterStateSection();

  void Serialize(std::vector<uint8_t>& payload) const;
  bool Restore(const orvo::savestate::Blob& blob, std::string* reason);

  ~Services();

 private:
  Services() = default;
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Disc> disc_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Pads> pads_;
  std::unique_ptr<Saves> saves_;
  std::unique_ptr<IoHeap> io_;
  std::unique_ptr<savestate_keys::State> keys_;
  std::unique_ptr<savestate_runner::State> runner_;
  bool initialised_ = false;
  bool started_ = false;
};

}  // namespace qr
