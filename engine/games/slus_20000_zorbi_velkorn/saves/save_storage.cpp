/*
 * Runs a game's memory card requests, one at a time, against folders on the host. Initialise must
 * succeed first; Submit then checks a request and stores it in s_, repeated Update calls step it,
 * and Execute does the file work at the last step. Finish files the outcome in s_, where it blocks
 * further requests until TakeCompletion removes it. Capture and Restore copy s_ as a whole, while
 * new_save_, the inspection times and the failure text live outside it. Free space comes from the
 * figures Inspect last put in s_.info, which Update refreshes.
 */
#include "engine/games/slus_20000_zorbi_velkorn/saves/save_storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "engine/base/atomic_write.h"
#include "engine/base/whole_file.h"
#include "engine/platform/host.h"

namespace title {
namespace fs = std::filesystem;

namespace {

// Largest kilobyte sum SaveBytes can convert: times 1024 plus 2048 it gives 2^64 - 1024, and one
// more would wrap to 0.
constexpr uint64_t kSaveBytesBound = 18014398509481981ull;
constexpr uint64_t kAllOnes = ~uint64_t{0};
// Bit n is set when operation n exists: bits 2, 4, 7, 8, 10 and 11, matching the Operation enum. A
// new operation needs its bit here as well.
constexpr uint32_t kSupportedMask = 0xD94;
constexpr uint16_t kAttributes = 0x8497;
// 2026-08-15 12:00:00: reserved, second, minute, hour, day, month, year (u16).
constexpr uint8_t kFileDate[8] = {0x00, 0x00, 0x00, 0x0C, 0x0F, 0x08, 0xEA, 0x07};

// Any error not named here, 0 included, becomes kHostFailure, so call it only once a failure is
// known.
int32_t IoError(int error) {
  if (error == ENOSPC) return SaveStorage::kNoSpace;
  if (error == EACCES || error == EPERM) return SaveStorage::kWrongKind;
  return SaveStorage::kHostFailure;
}
int32_t IoError(const std::error_code& ec) { return IoError(ec.value()); }

// rfind with position 0 can match only at the start, so this is a prefix test that does not search
// the rest of the name.
bool Pending(const std::string& name) { return name.rfind(SaveStorage::kPendingPrefix, 0) == 0; }
bool NewSaveName(const std::string& name) { return name.rfind(SaveStorage::kNewSavePrefix, 0) == 0; }

// The system's text for an error number, as one line's reason.
std::string Why(int error) { return error != 0 ? std::strerror(error) : "refused"; }

// Half, rounded up: 3 gives 2 and 4 gives 2. Adding the remainder afterwards avoids the overflow
// that (count + 1) / 2 would have at the largest count.
uint64_t Halved(uint64_t count) { return count / 2 + count % 2; }

// Fails the completion with a code.
void Fail(SaveStorage::Completion* c, int32_t code) {
  // The step, value and mutated flag stay as they are, so a request that changed the card and then
  // failed still reports the change.
  c->result.succeeded = 0;
  c->result.error = code;
}

}  // namespace

// A save folder's files (pending temporaries left out).
struct SaveStorage::Listing {
  std::vector<std::pair<std::string, uint64_t>> files;  // name, bytes
};

SaveStorage::SaveStorage(Config config) : config_(std::move(config)) {}

bool SaveStorage::Name(const std::string& text, size_t max, bool allow_empty) {
  if (text.size() > max) return false;
  if (text.empty()) return allow_empty;
  if (text == "." || text == "..") return false;
  for (const char ch : text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
    // refused as control characters.
    const uint8_t c = uint8_t(ch);
    if (c < 0x20 || c == 0x7F || c == '*' || c == '/' || c == ':' || c == '\\') return false;
  }
  return true;
}

bool SaveStorage::Supported(uint32_t operation) {
  // The range test comes first to keep the shift below the mask's 32 bits; the shift binds tighter
  // than the &.
  return operation < kOperations && (kSupportedMask >> operation & 1) != 0;
}

// Rounds up without adding to bytes first, so huge sizes cannot wrap: 0 gives 0, 1 and 1024 give
// 1, 1025 gives 2.
uint64_t SaveStorage::FileKilobytes(uint64_t bytes) {
  return bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
}

uint64_t SaveStorage::SaveBytes(uint64_t kilobytes, uint64_t entries) {
  const uint64_t half = Halved(entries);
  // The second test subtracts rather than adds, and the first test keeps that subtraction from
  // going below zero. Example: 10 kilobytes and 3 entries make half = 2, so the result is 12 *
  // 1024 + 2048 = 14336.
  if (kilobytes > kSaveBytesBound || half > kSaveBytesBound - kilobytes) return kAllOnes;
  return (kilobytes + half) * 1024 + 2048;
}

std::string SaveStorage::Root(uint32_t port, uint32_t slot) const {
  std::string card = config_.root + "/mc" + std::to_string(port);
  if (slot != 0) card += "_slot" + std::to_string(slot);
  return card;
}

// An empty request name is allowed and gives the folder named by prefix and serial alone.
std::string SaveStorage::SavePath(const Request& request) const {
  return Root(request.port, request.slot) + "/" + s_.prefix + s_.serial + request.name;
}

// Initialise calls this before prefix and serial are stored, which works because leftovers are
// recognised by kNewSavePrefix alone. Absent cards get no folder and no cleanup.
bool SaveStorage::Start() {
  if (config_.root.empty()) return false;
  for (uint32_t port = 0; port <= 1; ++port) {
    for (uint32_t slot = 0; slot <= 1; ++slot) {
      if (!Present(port, slot)) continue;
      std::error_code ec;
      const std::string card = Root(port, slot);
      fs::create_directories(card, ec);
      if (ec) return false;
      // create_directories accepts a link that leads to a folder; symlink_status looks at the link
      // itself, so a linked card is refused here.
      if (!fs::is_directory(fs::symlink_status(card, ec)) || ec) return false;
      // A new save a stopped run left unfinished never became a save.
      std::vector<fs::path> unfinished;
      // Paths are gathered first and removed after the loop, since deleting entries during a
      // directory walk leaves it unspecified what the walk still returns.
      fs::directory_iterator it(card, ec);
      for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (NewSaveName(it->path().filename().string())) unfinished.push_back(it->path());
      }
      for (const fs::path& p : unfinished) fs::remove_all(p, ec);
    }
  }
  // The cleanup above may have deleted the folder this record pointed to.
  new_save_ = NewSave();
  return true;
}

std::string SaveStorage::NewSavePath(uint32_t port, uint32_t slot, const std::string& name) const {
  return Root(port, slot) + "/" + kNewSavePrefix + s_.prefix + s_.serial + name;
}

// Only a write with the same port, slot and name belongs to the open new save. Submit uses this to
// decide when to commit, and SaveFolder to choose the folder.
bool SaveStorage::IntoNewSave(const Request& r) const {
  return new_save_.open && r.operation == kWrite && r.port == new_save_.port &&
         r.slot == new_save_.slot && r.name == new_save_.name;
}

std::string SaveStorage::SaveFolder(const Request& r) const {
  return IntoNewSave(r) ? NewSavePath(r.port, r.slot, r.name) : SavePath(r);
}

void SaveStorage::SetFailure(const std::string& path, const std::string& why) {
  last_failure_ = path + ": " + why;
}

// A removal error is ignored: a folder left behind is cleared by the next Start, or by a Create of
// the same name.
void SaveStorage::DropNewSave() {
  if (!new_save_.open) return;
  std::error_code ec;
  fs::remove_all(NewSavePath(new_save_.port, new_save_.slot, new_save_.name), ec);
  new_save_ = NewSave();
}

bool SaveStorage::CommitNewSave() {
  if (!new_save_.open) return true;
  Request r;
  r.port = new_save_.port;
  r.slot = new_save_.slot;
  r.name = new_save_.name;
  const std::string from = NewSavePath(r.port, r.slot, r.name), to = SavePath(r);
  std::error_code ec;
  // Checked explicitly because a POSIX rename replaces an empty target folder without an error.
  const bool free = fs::symlink_status(to, ec).type() == fs::file_type::not_found;
  if (free) fs::rename(from, to, ec);
  if (!free || ec) {
    SetFailure(to, free ? ec.message() : "the name is taken: the new save is dropped");
    DropNewSave();
    return false;
  }
  // The save now has its final name, so the record is closed before the sync; a failed sync is
  // reported but removes nothing.
  new_save_ = NewSave();
  if (orvo::host::DirectorySync(Root(r.port, r.slot)) != 0) {
    SetFailure(Root(r.port, r.slot), Why(errno));
    return false;
  }
  return true;
}

bool SaveStorage::Initialise(const std::string& prefix, const std::string& serial) {
  if (s_.initialised) return prefix == s_.prefix && serial == s_.serial;
  if (!Name(prefix, 7, false) || !Name(serial, 15, false)) return false;
  // Runs before anything is stored in s_, so a failure leaves the object uninitialised and the
  // call can be repeated.
  if (!Start()) return false;
  s_.prefix = prefix;
  s_.serial = serial;
  s_.initialised = true;
  for (uint32_t port = 0; port <= 1; ++port)
    for (uint32_t slot = 0; slot <= 1; ++slot) s_.info[Card(port, slot)] = Inspect(port, slot);
  return true;
}

// Walks the whole card and returns the "no card" values on any error, so a partial count never
// passes for free space. Example: a save with files of 1, 1024 and 1500 bytes uses 2 for the
// folder, 1 + 1 + 2 for the files and 2 for three entries, 8 in all.
SaveStorage::CardInfo SaveStorage::Inspect(uint32_t port, uint32_t slot) const {
  const CardInfo none{0, 0, 0};
  if (!Present(port, slot)) return none;
  const fs::path card = Root(port, slot);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(card, ec)) || ec) return none;
  uint64_t used = 0;
  std::map<std::string, uint64_t> counts;  // folder -> files in it
  fs::recursive_directory_iterator it(card, fs::directory_options::none, ec);
  if (ec) return none;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return none;
    const fs::path& path = it->path();
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return none;
    // Pending temporaries cost nothing, but a new save's folder is counted, so its earlier writes
    // already reduce the free space seen by the next one.
    if (Pending(path.filename().string()) || fs::is_symlink(status)) {
      // Skipping the entry alone would still let the walk go down into a pending folder.
      if (fs::is_directory(status)) it.disable_recursion_pending();
      continue;
    }
    if (fs::is_regular_file(status)) {
      const uint64_t bytes = it->file_size(ec);
      if (ec) return none;
      used += FileKilobytes(bytes);
      counts[path.parent_path().string()] += 1;
    } else if (fs::is_directory(status)) {
      used += 2;
      // emplace keeps a count that is already there, and an empty folder adds no entry cost.
      counts.emplace(path.string(), 0);
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if finished;
  // only ec tells the two apart.
  if (ec) return none;
  for (const auto& [folder, files] : counts) used += Halved(files);
  // Compared before subtracting because the values are unsigned; a folder holding more than the
  // capacity reports 0 free. The next line keeps the result within int32_t.
  uint64_t free = used > config_.capacity_kb ? 0 : config_.capacity_kb - used;
  if (free > 2147483647u) free = 2147483647u;
  return {2, int32_t(free), 1};
}

// Returns the last inspection without touching the disk; Initialise and Update are what refresh
// it.
SaveStorage::CardInfo SaveStorage::StorageInfo(uint32_t port, uint32_t slot) const {
  if (port > 1 || slot > 1) return {0, 0, 0};
  return s_.info[Card(port, slot)];
}

SaveStorage::Result SaveStorage::GetResult(uint32_t operation) const {
  if (operation >= kOperations) return {0, 0, kInvalid};
  return s_.results[operation];
}

bool SaveStorage::Submit(const Request& request, uint64_t now) {
  last_submit_error_ = 0;
  // A completion nobody has taken also counts as busy, so a result is never overwritten by the
  // next request.
  if (s_.state != 0 || s_.completion) {
    last_submit_error_ = kBusy;
    return false;
  }
  if (!s_.initialised || !Present(request.port, request.slot)) {
    last_submit_error_ = kNoCard;
    return false;
  }
  const uint32_t op = request.operation;
  const bool names_file = op == kFind || op == kRead || op == kWrite;
  // Refusing a sequence of all ones keeps the increment below from wrapping to 0, a value
  // ValidateSnapshot rejects for pending requests and completions.
  bool ok = Supported(op) && Name(request.name, 31, true) && !Pending(request.file) &&
            request.size <= kMaxBytes && s_.sequence != kAllOnes;
  if (names_file) ok = ok && Name(request.file, 31, false);
  if (op == kWrite) {
    // A write must carry exactly the bytes it announces, and its save name is limited to 9 bytes
    // where other operations allow 31.
    ok = ok && request.data.size() == request.size && request.name.size() < 10;
  } else {
    ok = ok && request.data.empty();
  }
  if (!ok) {
    last_submit_error_ = kInvalid;
    return false;
  }
  // A new save is complete once a request other than one of its writes comes.
  last_failure_.clear();
  // Comes after every check, so a refused request leaves the new save open. A commit failure does
  // not stop this request; its text stays in last_failure_, which is why that was cleared just
  // before.
  if (!IntoNewSave(request)) CommitNewSave();
  s_.results.fill(Result());
  s_.request = request;
  s_.state = 1;
  s_.steps = 0;
  s_.sequence += 1;
  // A poll at the submitting boundary does not advance the request, because Update needs a later
  // one.
  s_.last_tick = now;
  return true;
}

// While idle this only refreshes the card given by port and slot. While busy it steps the stored
// request and ignores those two arguments.
int32_t SaveStorage::Update(uint32_t port, uint32_t slot, uint64_t now) {
  if (s_.state == 0) {
    if (port > 1 || slot > 1) return 0;
    const size_t card = Card(port, slot);
    // A readable card is inspected again after 60 boundaries; any other state is inspected on each
    // idle poll. The now >= test keeps the unsigned difference from wrapping if the count went
    // back.
    if (inspected_[card] && s_.info[card].type == 2 && now >= inspected_at_[card] &&
        now - inspected_at_[card] < 60)
      return 0;
    s_.info[card] = Inspect(port, slot);
    inspected_[card] = true;
    inspected_at_[card] = now;
    return 0;
  }
  // Several polls at one boundary count as one step.
  if (now <= s_.last_tick) return int32_t(s_.state);
  s_.last_tick = now;
  // This refers into s_, and Finish clears the request, so r must not be read after Finish.
  const Request& r = s_.request;
  // Inspected afresh at each step so that WriteFile and CreateSave judge free space by the current
  // folder contents.
  if (r.port <= 1 && r.slot <= 1) s_.info[Card(r.port, r.slot)] = Inspect(r.port, r.slot);
  if (StorageInfo(r.port, r.slot).type != 2) {
    if (r.operation == kWrite || r.operation == kCreate || r.operation == kFormat) {
      SetFailure(Root(r.port, r.slot), "the card is not there");
    }
    Completion c;
    c.operation = r.operation;
    c.result = {0, int32_t(s_.steps), kNoCard};
    Finish(std::move(c));
    return -1;
  }
  if (s_.state == 1) {
    // No operation has the number 1, so state 1 can only mean accepted but not yet running.
    s_.state = r.operation;
    return int32_t(s_.state);
  }
  const uint32_t before = s_.steps;
  s_.steps += 1;
  // Compares the count before the increment. For a read submitted at N, N + 1 sets the state, N +
  // 2 sees 0 and N + 3 sees 1, the limit, and executes; a write has to reach 5, at N + 7.
  if (before >= Limit(r.operation)) Finish(Execute(r));
  return int32_t(s_.state);
}

std::optional<SaveStorage::Completion> SaveStorage::TakeCompletion() {
  std::optional<Completion> c = std::move(s_.completion);
  // Moving from an optional leaves it engaged, so without the reset Submit would go on answering
  // kBusy.
  s_.completion.reset();
  return c;
}

// Stamps the completion with the current generation and sequence, which ValidateSnapshot compares,
// and copies its result to s_.results so GetResult still answers after the completion is taken.
void SaveStorage::Finish(Completion completion) {
  completion.generation = s_.generation;
  completion.sequence = s_.sequence;
  if (completion.operation < kOperations) s_.results[completion.operation] = completion.result;
  completions_ += 1;
  if (completion.mutated) mutating_ += 1;
  s_.completion = std::move(completion);
  s_.request = Request();
  s_.state = 0;
  s_.steps = 0;
  // The request may have changed the card, so the next idle poll must inspect it again.
  ForgetInspections();
}

void SaveStorage::ForgetInspections() {
  inspected_.fill(false);
  inspected_at_.fill(0);
}

int32_t SaveStorage::ListSave(const Request& request, Listing* listing) const {
  std::error_code ec;
  const fs::path save = SaveFolder(request);
  const fs::file_status status = fs::symlink_status(save, ec);
  // Tested before ec, because a missing path may also set ec and would then be reported as a host
  // error instead of kNoSave.
  if (status.type() == fs::file_type::not_found) return kNoSave;
  if (ec) return IoError(ec);
  if (!fs::is_directory(status)) return kWrongKind;
  fs::directory_iterator it(save, ec);
  if (ec) return kHostFailure;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return kHostFailure;
    const std::string name = it->path().filename().string();
    if (Pending(name)) continue;
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return kHostFailure;
    // One folder or link inside a save makes the whole save unusable for listing, and so for
    // measuring, finding, reading and writing.
    if (!fs::is_regular_file(st)) return kWrongKind;
    const uint64_t bytes = it->file_size(ec);
    if (ec) return kHostFailure;
    listing->files.emplace_back(name, bytes);
  }
  if (ec) return kHostFailure;
  // Exactly 18 files pass; 19 fail, even for a request that only reads.
  if (listing->files.size() > kMaxFiles) return kNoSpace;
  return 0;
}

namespace {

// The directory entry of a save's regular file (none where it is not one): its size, the card's
// fixed date and attributes, and its name.
void FindFile(const SaveStorage::Request& r, const fs::path& file, bool regular,
              SaveStorage::Completion* c) {
  // A missing file is not a failure: the completion stays successful with value -1 and no entry.
  if (!regular) return;
  std::error_code ec;
  const uint64_t bytes = fs::file_size(file, ec);
  // The size is reported through an int32_t, so 2 GiB and more cannot be represented.
  if (ec || bytes >= (uint64_t{1} << 31)) {
    Fail(c, SaveStorage::kHostFailure);
    return;
  }
  c->value = int32_t(bytes);
  uint8_t* e = c->entry.bytes.data();
  // Layout: the date twice in bytes 0 to 15, the size at 16, the attributes at 20 and the name
  // from 32. The remaining bytes keep their initial zeros.
  std::memcpy(e, kFileDate, 8);
  std::memcpy(e + 8, kFileDate, 8);
  const uint32_t size = uint32_t(bytes);
  std::memcpy(e + 16, &size, 4);
  std::memcpy(e + 20, &kAttributes, 2);
  // Submit limits file names to 31 bytes, so at least byte 63 stays zero and ends the name, as
  // ValidateSnapshot requires.
  std::memcpy(e + 32, r.file.data(), r.file.size() < 32 ? r.file.size() : 32);
  c->has_entry = true;
}

// Reads up to the request's size of a save's regular file into the completion's data.
void ReadWhole(const SaveStorage::Request& r, const fs::path& file, SaveStorage::Completion* c) {
  // Opened as the whole-file reader opens: a regular file, no link followed, never waiting.
  const int in =
      orvo::file::OpenRegular(file.string(), nullptr, nullptr, orvo::file::Links::kRefuse);
  if (in < 0) {
    Fail(c, SaveStorage::kHostFailure);
    return;
  }
  c->data.resize(r.size);
  size_t got = 0;
  bool bad = false;
  while (got < r.size) {
    const int64_t n = orvo::host::FdRead(in, c->data.data() + got, r.size - got);
    // A read interrupted by a signal is repeated, not treated as an error.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero means the end of the file, a normal stop; only a negative count is a failure.
      bad = n < 0;
      break;
    }
    got += size_t(n);
  }
  orvo::host::FdClose(in);
  if (bad) {
    c->data.clear();
    Fail(c, SaveStorage::kHostFailure);
    return;
  }
  // Cuts the buffer to what was read: a request for 4096 bytes of a 100-byte file succeeds with
  // 100 bytes.
  c->data.resize(got);
}

}  // namespace

SaveStorage::Completion SaveStorage::Execute(const Request& r) {
  Completion c;
  c.operation = r.operation;
  // Starts as a success at the operation's final step; the branches below call Fail when something
  // goes wrong.
  c.result = {1, int32_t(Limit(r.operation)), 0};
  std::error_code ec;
  // Create and Format are handled before the listing, because neither needs the save's folder to
  // exist.
  if (r.operation == kCreate) {
    if (const int32_t code = CreateSave(r, &c)) Fail(&c, code);
    return c;
  }
  if (r.operation == kFormat) {
    if (const int32_t code = Format(r, &c)) {
      Fail(&c, code);
      SetFailure(Root(r.port, r.slot), "the card could not be formatted");
    }
    return c;
  }

  Listing listing;
  const int32_t listed = ListSave(r, &listing);
  if (listed == kNoSave && r.operation == kMeasure) return c;  // value -1: no such save
  if (listed != 0) {
    Fail(&c, listed);
    if (r.operation == kWrite) {
      // The path is built before the drop, since SaveFolder names the new save's folder only while
      // that save is open.
      SetFailure(SaveFolder(r), listed == kNoSave ? "the save's folder is not there"
                                                  : "the save's folder cannot be listed");
      if (IntoNewSave(r)) DropNewSave();
    }
    return c;
  }
  const fs::path file = fs::path(SaveFolder(r)) / r.file;
  const fs::file_status file_status =
      r.operation == kMeasure ? fs::file_status() : fs::symlink_status(file, ec);
  const bool regular = fs::is_regular_file(file_status);
  switch (r.operation) {
    case kMeasure: {
      uint64_t kb = 0;
      for (const auto& [name, bytes] : listing.files) kb += FileKilobytes(bytes);
      // Adds the entries and 2 for the folder, as Inspect does. Files of 1500 and 1024 bytes give
      // 2 + 1 + 1 + 2 = 6.
      kb += Halved(listing.files.size()) + 2;
      c.value = int32_t(kb > 0x7FFFFFFF ? 0x7FFFFFFF : kb);
      return c;
    }
    case kFind:
      FindFile(r, file, regular, &c);
      return c;
    case kRead:
      if (!regular) {
        Fail(&c, kNoSave);
        return c;
      }
      ReadWhole(r, file, &c);
      return c;
    case kWrite: {
      if (const int32_t code = WriteFile(r, file, file_status, listing, &c)) {
        Fail(&c, code);
        // A new save that cannot be written whole is not kept at all.
        if (IntoNewSave(r)) DropNewSave();
      }
      return c;
    }
    default:
      Fail(&c, kInvalid);
      return c;
  }
}

int32_t SaveStorage::WriteFile(const Request& r, const fs::path& file, const fs::file_status& status,
                               const Listing& listing, Completion* c) {
  std::error_code ec;
  uint64_t old_bytes = 0;
  const bool is_new = !fs::is_regular_file(status);
  if (is_new) {
    if (status.type() != fs::file_type::not_found) {
      SetFailure(file.string(), "something that is not a file is in the way");
      return kWrongKind;
    }
    // The limit applies to new files only; replacing one of 18 existing files is still allowed.
    if (listing.files.size() >= kMaxFiles) {
      SetFailure(file.string(), "the save already holds " + std::to_string(kMaxFiles) + " files");
      return kNoSpace;
    }
  } else {
    old_bytes = fs::file_size(file, ec);
    if (ec) {
      SetFailure(file.string(), ec.message());
      return kHostFailure;
    }
  }
  // Entries cost half a kilobyte rounded up, so a new file adds one only when the count is even:
  // going from 2 files to 3 raises the cost from 1 to 2, from 3 to 4 leaves it at 2.
  const uint64_t needed = FileKilobytes(r.size) + (is_new && listing.files.size() % 2 == 0 ? 1 : 0);
  const int64_t free_kb = StorageInfo(r.port, r.slot).free_kb;
  // The file being replaced gives its space back. With 3 KiB free, replacing a 5 KiB file by an 8
  // KiB one needs 8 of 8 and fits.
  const int64_t available = (free_kb < 0 ? 0 : free_kb) + int64_t(FileKilobytes(old_bytes));
  if (int64_t(needed) > available) {
    SetFailure(file.string(), "the card is full (" + std::to_string(needed) + " KiB needed, " +
                                  std::to_string(available) + " KiB free)");
    return kNoSpace;
  }
  return AtomicWrite(file.string(), r.data, c);
}

int32_t SaveStorage::CreateSave(const Request& r, Completion* c) {
  std::error_code ec;
  const fs::path save = SavePath(r);
  const fs::file_status status = fs::symlink_status(save, ec);
  // Creating a save that already exists succeeds without marking a change, and its later writes go
  // straight into the existing folder.
  if (fs::is_directory(status)) return 0;
  if (status.type() != fs::file_type::not_found) {
    SetFailure(save.string(), ec ? ec.message() : "something that is not a folder is in the way");
    return ec ? IoError(ec) : kWrongKind;
  }
  // 2 is the cost Inspect charges for an empty folder.
  if (StorageInfo(r.port, r.slot).free_kb < 2 || r.port > 1 || r.slot > 1) {
    SetFailure(save.string(), "the card is full");
    return kNoSpace;
  }
  const std::string fresh = NewSavePath(r.port, r.slot, r.name);
  // create_directory reports no error for a folder that exists, so without this removal the files
  // of a leftover would end up in the new save.
  fs::remove_all(fresh, ec);
  fs::create_directory(fresh, ec);
  if (ec) {
    SetFailure(save.string(), ec.message());
    return IoError(ec);
  }
  // From here SaveFolder sends matching writes to the fresh folder. No other new save can be open,
  // since Submit has already closed it on accepting this Create.
  new_save_ = {true, r.port, r.slot, r.name};
  c->mutated = true;
  return 0;
}

// Swaps an empty folder in by two renames instead of deleting files in place, so the old contents
// can be put back until the second rename succeeds. Both helper folders sit in the root beside the
// card, under a name tagged with generation and sequence.
int32_t SaveStorage::Format(const Request& r, Completion* c) {
  const fs::path card = Root(r.port, r.slot);
  const std::string name = card.filename().string();
  const std::string tag = std::to_string(s_.generation) + "-" + std::to_string(s_.sequence);
  const fs::path format = fs::path(config_.root) / (".save-format-" + name + "-" + tag);
  const fs::path backup = fs::path(config_.root) / (".save-backup-" + name + "-" + tag);
  std::error_code ec;
  for (const fs::path& p : {format, backup}) {
    const fs::file_status status = fs::symlink_status(p, ec);
    if (status.type() != fs::file_type::not_found) return kHostFailure;
  }
  if (!fs::create_directory(format, ec) || ec) return kHostFailure;
  fs::rename(card, backup, ec);
  if (ec) {
    fs::remove(format, ec);
    return kHostFailure;
  }
  fs::rename(format, card, ec);
  if (ec) {
    // Puts the old card back, as its path does not exist between the two renames.
    fs::rename(backup, card, ec);
    fs::remove(format, ec);
    return kHostFailure;
  }
  // Set before the sync and the removal, because the card is already empty even if one of those
  // fails.
  c->mutated = true;
  // The old contents are deleted only after the renames have been synced; if the sync fails, the
  // backup folder stays.
  if (orvo::host::DirectorySync(config_.root) != 0) return kHostFailure;
  fs::remove_all(backup, ec);
  return ec ? kHostFailure : 0;
}

int32_t SaveStorage::AtomicWrite(const std::string& target, const std::vector<uint8_t>& bytes,
                                 Completion* c) {
  const auto hook = [this](uint32_t stage) {
    return config_.fault_hook ? config_.fault_hook(stage) : 0;
  };
  if (const int32_t code = hook(0)) {
    SetFailure(target, Why(0));
    return code;
  }
  orvo::file::ReplaceOptions options;
  // The temporary shares the target's folder, which a rename needs to stay on one file system, and
  // its prefix lets Inspect and ListSave skip one that is left behind.
  options.temporary = fs::path(target).parent_path().string() + "/" + kPendingPrefix + "XXXXXX";
  // Stage 1 comes before the sync, stage 2 before the rename.
  options.hook = [&hook](orvo::file::WriteStep step) {
    return hook(step == orvo::file::WriteStep::kSync ? 1 : 2);
  };
  orvo::file::WriteFault fault;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (orvo::file::WriteReplacing(target, text, &fault, options)) {
    c->mutated = true;
    return 0;
  }
  SetFailure(target, Why(fault.error_number));
  // The folder sync follows the rename, so the target already holds the new bytes: the write fails
  // but still counts as a change.
  if (fault.step == orvo::file::WriteStep::kFolderSync) {
    c->mutated = true;
    return kHostFailure;
  }
  // A code from the hook is passed on unchanged, ahead of any mapping of the error number.
  if (fault.hook_code != 0) return fault.hook_code;
  return fault.error_number == ENOSPC ? kNoSpace : kHostFailure;
}

std::optional<SaveStorage::Snapshot> SaveStorage::Capture() const {
  if (!CanCheckpoint()) return std::nullopt;
  return s_;
}

bool SaveStorage::CanCheckpoint() const {
  // A submitted request counts as well: a snapshot holding a pending write could not be restored.
  if (s_.state == 0) return true;
  // Submit stores the operation at once, so this is valid in state 1 too, before state itself
  // holds the operation.
  const uint32_t op = s_.request.operation;
  return op != kFormat && op != kCreate && op != kWrite;
}

bool SaveStorage::ValidateSnapshot(const Snapshot& s, std::string* error) {
  const auto refuse = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  // A generation of all ones is refused because Restore adds one to it.
  bool identity =
      s.format == 1 && s.generation != 0 && s.generation != kAllOnes && s.sequence != kAllOnes;
  if (!s.initialised) {
    identity = identity && s.state == 0 && !s.completion && s.prefix.empty() && s.serial.empty();
  } else {
    identity = identity && Name(s.prefix, 7, false) && Name(s.serial, 15, false);
  }
  if (!identity) return refuse("SaveStorage: invalid snapshot identity or generation");
  const Request& r = s.request;
  if (s.initialised && s.state != 0) {
    const bool ok = (r.operation == kMeasure || r.operation == kFind || r.operation == kRead) &&
                    r.port <= 1 && r.slot <= 1 && r.size <= kMaxBytes && s.sequence != 0 &&
                    r.data.empty() && Name(r.name, 31, true) &&
                    Name(r.file, 31, r.operation == kMeasure) && !Pending(r.file);
    if (!ok) return refuse("SaveStorage: invalid pending request or uncheckpointable mutation");
  }
  if (s.state > 1 && s.state != r.operation)
    return refuse("SaveStorage: inconsistent active operation");
  // Update executes as soon as the count reaches the limit and Finish then sets it to 0, so a
  // larger stored count cannot arise from normal stepping.
  if (s.steps > Limit(r.operation) || (s.state == 1 && s.steps != 0))
    return refuse("SaveStorage: invalid operation step");
  if (s.completion) {
    const Completion& c = *s.completion;
    const bool read_ok = c.result.succeeded == 1 && c.operation == kRead;
    const bool find_ok = c.result.succeeded == 1 && c.operation == kFind;
    bool name_ends = false;
    // Requires a zero byte somewhere in the name field, so that a reader looking for the end of
    // the name stays inside the entry.
    for (size_t i = 32; i < 64; ++i) name_ends = name_ends || c.entry.bytes[i] == 0;
    const bool ok =
        s.state == 0 && Supported(c.operation) && c.data.size() <= kMaxBytes && c.sequence != 0 &&
        c.generation == s.generation && c.sequence == s.sequence &&
        (c.result.succeeded == 0 || c.result.succeeded == 1) && (c.data.empty() || read_ok) &&
        (!c.mutated || c.operation == kFormat || c.operation == kCreate || c.operation == kWrite) &&
        (!c.has_entry || (find_ok && name_ends));
    if (!ok) return refuse("SaveStorage: invalid completion");
  }
  if (s.state == 0 && (r.operation != 0 || !r.data.empty() || s.steps != 0))
    return refuse("SaveStorage: idle snapshot retains a request");
  for (const Result& result : s.results) {
    // 5 is the step limit of a write, the largest that Limit returns.
    if (result.succeeded < -1 || result.succeeded > 1 || result.step < -1 || result.step > 5)
      return refuse("SaveStorage: invalid result");
  }
  for (const CardInfo& info : s.info) {
    if ((info.type != -1 && info.type != 0 && info.type != 2) || info.free_kb < -1 ||
        info.formatted < -1 || info.formatted > 1)
      return refuse("SaveStorage: invalid storage information");
  }
  // Finish writes both copies from one value, so they must agree. The range test comes first
  // because the operation is used as an index.
  if (s.completion && !(s.completion->operation < kOperations &&
                        s.completion->result == s.results[s.completion->operation]))
    return refuse("SaveStorage: completion disagrees with retained result");
  if (error) error->clear();
  return true;
}

bool SaveStorage::Restore(const Snapshot& snapshot, uint64_t now) {
  // One above the larger of the two generations: current 4 and snapshot 2 give 5, so the restored
  // state matches neither earlier one.
  const uint64_t g = s_.generation > snapshot.generation ? s_.generation : snapshot.generation;
  if (g == kAllOnes || !ValidateSnapshot(snapshot, nullptr)) return false;
  s_ = snapshot;
  s_.generation = g + 1;
  // Keeping the snapshot's tick could make Update ignore polls until now had passed it.
  s_.last_tick = now;
  // The waiting completion must carry the new generation, or a later snapshot of this state would
  // fail validation.
  if (s_.completion) s_.completion->generation = g + 1;
  ForgetInspections();
  return true;
}

void SaveStorage::SetPresent(uint32_t port, uint32_t slot, bool on) {
  if (port > 1 || slot > 1) return;
  config_.present[Card(port, slot)] = on;
  // s_.info keeps its old values until the next Update; this only makes sure that an idle poll
  // does not skip the inspection.
  ForgetInspections();
}

void SaveStorage::Reset() {
  // Clears initialised too, so Submit answers kNoCard until Initialise is called again. The
  // folders on disk are left alone.
  s_ = Snapshot();
  ForgetInspections();
}

}  // namespace title
