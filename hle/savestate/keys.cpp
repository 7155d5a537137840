/*
 * Turns presses of F5 and F8 into save and load requests and tells the player how they ended. The
 * boundary hook finds a new press, notes the slot's path as pending and files the request; the
 * outcome comes back later through Saved or Loaded, which compare the path, clear the pending mark
 * and put up a notice. The text provider then draws that notice and counts it down. All of this
 * works on one State held by the service locator.
 */
#include "hle/savestate/keys.h"

#include <cstdio>

#include "engine/base/notice.h"
#include "engine/base/whole_file.h"
#include "engine/platform/host.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/input/input.h"
#include "hle/savestate/savestate.h"
#include "hle/texts/texts.h"

namespace qr::savestate_keys {
namespace {

State& Keys() { return Services::Get().savestate_keys(); }

std::string SlotName() { return "slot " + std::to_string(Keys().slot); }

// Tests by opening the file, so a path that exists but cannot be opened counts as no saved state.
bool Readable(const std::string& path) {
  const int fd = orvo::file::OpenRegular(path, nullptr, nullptr);
  if (fd < 0) return false;
  orvo::host::FdClose(fd);
  return true;
}

void Provide(std::vector<texts::Line>* lines) {
  State& k = Keys();
  if (k.frames_left == 0 || k.notice.empty()) return;
  // Each call uses up one frame of the notice, so its time on screen is right only if the provider
  // is asked once per frame.
  --k.frames_left;
  texts::Line line;
  line.x = 0.5f;
  line.y = 0.9f;
  line.scale = 0.5f;
  line.colour[0] = line.colour[1] = line.colour[2] = 255;
  line.colour[3] = 128;
  line.flags = 6;
  line.text = k.notice;
  lines->push_back(line);
}

void OnBoundary(uint64_t b) {
  State& k = Keys();
  const bool f5 = input::KeyHeld("F5");
  // A press is the change from up to down: a key held from boundary 10 to 14 counts at 10 only.
  // The key's state is stored at each boundary, pressed or not, so that a release is noticed and
  // the next press counts again.
  const bool f5_pressed = f5 && !k.f5;
  k.f5 = f5;
  const bool f8 = input::KeyHeld("F8");
  const bool f8_pressed = f8 && !k.f8;
  k.f8 = f8;
  const std::string path = SlotPath(k.root, k.slot);
  if (f5_pressed) {
    const std::string folder = Directory(k.root);
    // If the folder cannot be made, no request is filed and no path becomes pending, so the notice
    // is shown here and not by Saved.
    if (!orvo::host::MakeDirectories(folder)) {
      orvo::notice::Textf("[quillrun] savestate: %s -- the folder %s cannot be made; nothing saved\n", "F5",
                   folder.c_str());
      ShowNotice("state not saved (its folder cannot be made)");
    } else {
      k.pending_save = path;
      savestate::RequestSave(path);
      orvo::notice::Textf("[quillrun] savestate: %s -> %s (%s) @%llu\n", "F5", SlotName().c_str(), path.c_str(),
                   (unsigned long long)b);
    }
  }
  if (f8_pressed) {
    // A save requested in this boundary is served first, so F5 and F8 together load what was saved.
    if (Readable(path) || k.pending_save == path) {
      k.pending_load = path;
      savestate::RequestLoad(path);
      orvo::notice::Textf("[quillrun] savestate: %s <- %s (%s) @%llu\n", "F8", SlotName().c_str(), path.c_str(),
                   (unsigned long long)b);
    } else {
      orvo::notice::Textf("[quillrun] savestate: %s -- no saved state in %s (%s): %s saves one\n", "F8",
                   SlotName().c_str(), path.c_str(), "F5");
      ShowNotice("no saved state in " + SlotName());
    }
  }
}

}  // namespace

// Provide reaches this state through the locator, so it must not be called once the state is gone.
// A provider of 0 means that none was registered.
State::~State() {
  if (provider != 0) texts::Unregister(provider);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

std::string Directory(const std::string& root) { return Join(root, "savestates"); }

std::string SlotPath(const std::string& root, int64_t slot) {
  return Join(Directory(root), "slot" + std::to_string(slot) + ".ps2st");
}

void Install(const std::string& root, int64_t slot) {
  State& k = Keys();
  k.root = root;
  k.slot = slot < 0 ? 0 : slot;
  // A later call changes only the root and the slot. Registering the provider a second time would
  // count each notice down at double speed.
  if (k.installed) return;
  k.installed = true;
  Services::Get().clock().AddBoundaryHook("savestate keys", OnBoundary);
  k.provider = texts::Register("savestate", Provide);
  orvo::notice::Textf("[quillrun] savestate: %s saves the game to %s (%s), %s loads it\n", "F5",
               SlotName().c_str(), SlotPath(k.root, k.slot).c_str(), "F8");
}

bool IsPendingSave(const std::string& path) {
  const State& k = Keys();
  return !k.pending_save.empty() && k.pending_save == path;
}

void Saved(const std::string& path, bool succeeded, const std::string& error) {
  State& k = Keys();
  // Saves requested elsewhere are reported here too; without this comparison they would clear the
  // keys' mark and show a notice for something the player did not ask for.
  if (k.pending_save.empty() || path != k.pending_save) return;
  k.pending_save.clear();
  // The run loop has printed the failure's line with its reason already.
  (void)error;
  ShowNotice(succeeded ? "state saved to " + SlotName() : "state not saved (see the log)");
}

void Loaded(const std::string& path, bool succeeded, const std::string&) {
  State& k = Keys();
  if (k.pending_load.empty() || path != k.pending_load) return;
  k.pending_load.clear();
  ShowNotice(succeeded ? "state loaded from " + SlotName() : "state not loaded (see the log)");
}

void ShowNotice(const std::string& text) {
  State& k = Keys();
  k.notice = text;
  const uint32_t hz = GetSettings().hz;
  // Two seconds of frames: 100 at 50 Hz, 120 at 60 Hz. A rate of 0 is treated as 60, because a
  // count of 0 would never show the notice.
  k.frames_left = hz == 0 ? 120 : int32_t(2 * hz);
}

bool Installed() { return Keys().installed; }
const std::string& Root() { return Keys().root; }
int64_t Slot() { return Keys().slot; }
std::string Notice() { return Keys().frames_left > 0 ? Keys().notice : std::string(); }
int32_t NoticeFramesLeft() { return Keys().frames_left; }

namespace testing {
void Step(uint64_t b) { OnBoundary(b); }
}  // namespace testing

}  // namespace qr::savestate_keys
