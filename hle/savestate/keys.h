// The savestate keys: F5 saves the whole game into a slot file, F8 loads it back. A boundary hook
// watches the keys (a press counts once, on the boundary it starts) and files save or load
// requests that the checkpoint serves at the end of the same boundary; start-up reports each
// outcome back here, and a short on-screen notice tells the player what happened.
//
// Game thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <string>

namespace qr::savestate_keys {

// The keys' state. The service locator owns it (Services::savestate_keys): it goes with the clock
// whose boundary hook it adds, and takes its text provider with it.
struct State {
  std::string root;
  int64_t slot = 0;
  bool installed = false;
  bool f5 = false, f8 = false;
  std::string pending_save, pending_load;
  std::string notice;
  int32_t frames_left = 0;
  int32_t provider = 0;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();
};

// Sets the root and the slot (a negative slot becomes 0). The first call also adds the boundary
// hook "savestate keys", registers the text provider "savestate" and prints the keys' line.
void Install(const std::string& root, int64_t slot);

// The pending save of the keys is `path`.
bool IsPendingSave(const std::string& path);
// Start-up's reports of every served save and load; they act only on the keys' own pending path.
void Saved(const std::string& path, bool succeeded, const std::string& error);
void Loaded(const std::string& path, bool succeeded, const std::string& error);

// root + "savestates", and that folder + "slot<N>.ps2st".
std::string Directory(const std::string& root);
std::string SlotPath(const std::string& root, int64_t slot);

bool Installed();
const std::string& Root();
int64_t Slot();
// The notice while frames are left, else "".
std::string Notice();
int32_t NoticeFramesLeft();

// Shows a notice for two seconds of fields (the speedrun mod's practice states use it too).
void ShowNotice(const std::string& text);
// Joins a folder and a name: "" gives the name; a folder ending in "/" or "\" is followed directly.
std::string Join(const std::string& folder, const std::string& name);

namespace testing {
// The hook's work at boundary `b`.
void Step(uint64_t b);
}  // namespace testing

}  // namespace qr::savestate_keys
