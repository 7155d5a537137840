#pragma once
// title::SaveStorage: the console's memory cards as host folders. One object is one set of cards
// (two ports, two slots each) under a root folder: <root>/mc<port> (mc<port>_slot<slot> for a
// multitap slot), a folder per save named by the game's prefix, product code and save name, and
// the save's files as plain files.
//
// One request at a time: a request submitted at boundary N starts at the first later update and is
// executed against the folders at N + 3 (a write at N + 7) when the game polls once a boundary; its
// completion waits until taken. Free space follows the card's kilobyte accounting (a file its bytes
// in kilobytes rounded up, a folder 2, half a kilobyte a directory entry rounded up per folder), a
// save folder holds at most 18 files, and writes are atomic: a ".save-pending-" temporary in the
// same folder is written, flushed and synced, renamed over the target, and the folder synced. A
// new save is atomic as well: Create makes it as a ".save-new-" folder beside the saves, the
// writes that follow go into it, and the first request that is not one of its writes renames it
// into place; a write into it that fails removes it whole, and one left by a run that stopped
// midway is removed at the next Start. So a full or read-only card never keeps half a save. The
// whole state is captured, validated and restored for savestates.
//
// Names and sizes come from the game and are checked before a request is accepted (Name, the
// 2 MiB limit); snapshots are outside input and are validated whole before anything is taken.
// Symbolic links in the card folders are never followed. Game thread only; no lock.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace title {

class SaveStorage {
 public:
  enum Operation : uint32_t {
    kFormat = 2,
    kCreate = 4,
    kMeasure = 7,
    kFind = 8,
    kRead = 10,
    kWrite = 11
  };

  static constexpr int32_t kNoSpace = -3;
  static constexpr int32_t kNoSave = -4;
  static constexpr int32_t kWrongKind = -5;
  static constexpr int32_t kHostFailure = -8;
  static constexpr int32_t kInvalid = -22;
  static constexpr int32_t kNoCard = -100;
  static constexpr int32_t kBusy = -200;

  static constexpr uint32_t kMaxBytes = 2097152;  // a read or write at most
  static constexpr uint32_t kMaxFiles = 18;       // entries of a save folder
  static constexpr uint32_t kOperations = 12;
  static constexpr const char* kPendingPrefix = ".save-pending-";
  static constexpr const char* kNewSavePrefix = ".save-new-";

  // Called at the three stages of an atomic write (0 before the temporary is made, 1 after the
  // bytes are written, 2 before the rename); a non-zero answer aborts the write with that code.
  using FaultHook = std::function<int32_t(uint32_t stage)>;

  struct Config {
    std::string root;
    uint32_t capacity_kb = 7936;
    // Port 0 slot 0, port 0 slot 1, port 1 slot 0, port 1 slot 1.
    std::array<bool, 4> present = {true, false, true, false};
    FaultHook fault_hook = {};
  };

  struct Request {
    uint32_t operation = 0;
    uint32_t port = 0;
    uint32_t slot = 0;
    std::string name;  // the save's name (after the prefix and product code)
    std::string file;
    uint32_t size = 0;
    std::vector<uint8_t> data;  // a Write's bytes only
    bool operator==(const Request&) const = default;
  };

  // The game's three words: 1 succeeded, 0 failed, -1 nothing completed; the step it ended at; the
  // error code.
  struct Result {
    int32_t succeeded = -1;
    int32_t step = -1;
    int32_t error = 0;
    bool operator==(const Result&) const = default;
  };

  // The game's StorageInfo: type 2 readable card, 0 none, -1 never inspected.
  struct CardInfo {
    int32_t type = -1;
    int32_t free_kb = -1;
    int32_t formatted = -1;
    bool operator==(const CardInfo&) const = default;
  };

  // The game's 64-byte directory entry, as stored.
  struct FileEntry {
    std::array<uint8_t, 64> bytes{};
    bool operator==(const FileEntry&) const = default;
  };

  struct Completion {
    uint64_t generation = 0;
    uint64_t sequence = 0;
    uint32_t operation = 0;
    Result result{1, 1, 0};
    int32_t value = -1;
    FileEntry entry;
    bool has_entry = false;
    bool mutated = false;
    std::vector<uint8_t> data;
    bool operator==(const Completion&) const = default;
  };

  // Everything a savestate keeps of the storage.
  struct Snapshot {
    uint32_t format = 1;
    bool initialised = false;
    std::string prefix;
    std::string serial;
    uint64_t generation = 1;
    uint64_t sequence = 0;
    uint64_t last_tick = 0;
    uint32_t state = 0;  // 0 idle, 1 submitted, else the running operation
    uint32_t steps = 0;
    Request request;
    std::array<Result, kOperations> results{};
    std::array<CardInfo, 4> info{};
    std::optional<Completion> completion;
    bool operator==(const Snapshot&) const = default;
  };

  explicit SaveStorage(Config config);

  // A usable path component: at most `max` bytes, empty only when allowed, not "." or "..", no
  // byte below 0x20, no 0x7F, '*', '/', ':' or '\'.
  static bool Name(const std::string& text, size_t max, bool allow_empty);
  static bool Supported(uint32_t operation);
  static uint64_t FileKilobytes(uint64_t bytes);
  // Bytes a save of that many kilobytes and entries takes; all ones past the card's range.
  static uint64_t SaveBytes(uint64_t kilobytes, uint64_t entries);

  std::string Root(uint32_t port, uint32_t slot) const;
  std::string SavePath(const Request& request) const;

  // Makes the present cards' folders and removes the new saves a stopped run left unfinished;
  // false when the root is empty or a card is not a folder.
  bool Start();
  // Renames the new save being written into place (nothing when there is none); false with
  // last_failure() when it cannot be placed, and then it is removed.
  bool CommitNewSave();
  // Names the game's prefix (at most 7 bytes) and product code (at most 15); a second call
  // succeeds only with the same two.
  bool Initialise(const std::string& prefix, const std::string& serial);
  CardInfo Inspect(uint32_t port, uint32_t slot) const;
  CardInfo StorageInfo(uint32_t port, uint32_t slot) const;
  Result GetResult(uint32_t operation) const;

  // Accepts a request at boundary `now`; false with the reason in last_submit_error().
  bool Submit(const Request& request, uint64_t now);
  // One game poll at boundary `now`: 0 idle, the state while busy, -1 when the card vanished.
  int32_t Update(uint32_t port, uint32_t slot, uint64_t now);
  std::optional<Completion> TakeCompletion();

  // The state, or nothing while a Format, Create or Write is pending or running.
  std::optional<Snapshot> Capture() const;
  static bool ValidateSnapshot(const Snapshot& snapshot, std::string* error);
  // Takes a valid snapshot with a new generation; false (nothing changed) otherwise.
  bool Restore(const Snapshot& snapshot, uint64_t now);

  void SetPresent(uint32_t port, uint32_t slot, bool on);
  void Reset();
  bool CanCheckpoint() const;

  const Snapshot& state() const { return s_; }
  int32_t last_submit_error() const { return last_submit_error_; }
  // One line naming the card path and why the last Create, Write or Format failed; empty when the
  // last request did not fail so.
  const std::string& last_failure() const { return last_failure_; }
  uint64_t completions() const { return completions_; }
  uint64_t mutating_completions() const { return mutating_; }

 private:
  struct Listing;
  static uint32_t Limit(uint32_t operation) { return operation == kWrite ? 5 : 1; }
  static size_t Card(uint32_t port, uint32_t slot) { return size_t(port) * 2 + slot; }
  bool Present(uint32_t port, uint32_t slot) const {
    return port <= 1 && slot <= 1 && config_.present[Card(port, slot)];
  }
  void Finish(Completion completion);
  void ForgetInspections();
  Completion Execute(const Request& request);
  int32_t ListSave(const Request& request, Listing* listing) const;
  int32_t Format(const Request& request, Completion* c);
  int32_t AtomicWrite(const std::string& target, const std::vector<uint8_t>& bytes, Completion* c);
  std::string NewSavePath(uint32_t port, uint32_t slot, const std::string& name) const;
  // The folder a request's files are in: the new save's while it is being written.
  std::string SaveFolder(const Request& request) const;
  bool IntoNewSave(const Request& request) const;
  int32_t CreateSave(const Request& request, Completion* c);
  int32_t WriteFile(const Request& request, const std::filesystem::path& file,
                    const std::filesystem::file_status& status, const Listing& listing,
                    Completion* c);
  void DropNewSave();
  void SetFailure(const std::string& path, const std::string& why);

  // The save Create made and its writes are filling (host state only: it is renamed into place
  // before a snapshot is taken).
  struct NewSave {
    bool open = false;
    uint32_t port = 0, slot = 0;
    std::string name;
  };

  Config config_;
  Snapshot s_;
  std::array<uint64_t, 4> inspected_at_{};
  std::array<bool, 4> inspected_{};
  int32_t last_submit_error_ = 0;
  NewSave new_save_;
  std::string last_failure_;
  uint64_t completions_ = 0;
  uint64_t mutating_ = 0;
};

}  // namespace title
