/*
 * Carries the game's memory card calls to storage objects over host folders, with one card for
 * play without mods and one for play with a mod enabled. A call checks its guest arguments, builds
 * a request and submits it stamped with the clock's boundary count. The guest's output addresses
 * wait in `outputs_` until an Update finds the completion and copies the results to guest memory.
 * That record belongs to the active card, so the cards are switched only while both are idle. Both
 * cards and the pending addresses also go into a savestate section, which is parsed whole before a
 * restore changes anything.
 */
#include "hle/saves/saves.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/saves/save_bindings.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/mods/registry.h"
#include "hle/module/guest_memory.h"
#include "hle/savestate/savestate.h"

namespace qr {
namespace {

namespace fs = std::filesystem;
using title::SaveStorage;

constexpr uint32_t kNameBytes = 32;  // a save or file name with its NUL
// The most bytes one card's encoded state may take in a payload, the codec's own limit.
constexpr uint64_t kFieldBytes = title::SaveStateCodec::kMaxBlob;

const char* OperationName(uint32_t op) {
  switch (op) {
    case SaveStorage::kFormat:
      return "Format";
    case SaveStorage::kCreate:
      return "Create";
    case SaveStorage::kMeasure:
      return "Measure";
    case SaveStorage::kFind:
      return "Find";
    case SaveStorage::kRead:
      return "Read";
    case SaveStorage::kWrite:
      return "Write";
    default:
      return "?";
  }
}

// The NUL-ended guest text within `limit` bytes.
bool GuestText(uint32_t address, uint64_t limit, std::string* out) {
  const char* text = GuestString(address, limit);
  if (!text) return false;
  *out = text;
  return true;
}

// The address is 0 or leaves `count` bytes inside guest memory.
bool NoneOrRoom(uint32_t address, uint64_t count) {
  // 0 passes because Publish skips an output whose address is 0.
  return address == 0 || GuestRange(address, count) != nullptr;
}

SaveStorage::Request NewRequest(uint32_t operation, uint32_t port, uint32_t slot) {
  SaveStorage::Request r;
  r.operation = operation;
  r.port = port;
  r.slot = slot;
  return r;
}

// The save and file names of a request, each NUL-ended within 32 bytes.
bool Names(uint32_t name, uint32_t file, SaveStorage::Request* r) {
  return GuestText(name, kNameBytes, &r->name) && GuestText(file, kNameBytes, &r->file);
}

// A read's or write's size: 0 to 2 MiB (a negative size travels as 0 and is refused).
bool Sized(int32_t size, SaveStorage::Request* r) {
  // Stored before the verdict, so the verbose line in Submit can show the size of a request
  // refused as too large.
  r->size = size < 0 ? 0 : uint32_t(size);
  return size >= 0 && r->size <= SaveStorage::kMaxBytes;
}

// Writes all 12 bytes or none, since the whole range is asked for first.
void PutWords(uint32_t address, const int32_t (&words)[3]) {
  if (uint8_t* p = GuestRange(address, 12)) std::memcpy(p, words, 12);
}

// What a QRSV payload holds, read whole before anything is applied.
struct Section {
  // 1 carries the vanilla card alone; 2 adds the three -mods fields.
  uint32_t version = 0;
  bool vanilla_started = false;
  // Encoded card state; empty when the card was not captured.
  std::vector<uint8_t> vanilla;
  // Version 1 leaves this and the next two at their defaults, so such a state restores to the
  // vanilla card.
  bool on_mods_card = false;
  bool mods_started = false;
  std::vector<uint8_t> mods;
  // Filled only where the matching vector above is not empty.
  title::SaveBindings::Snapshot vanilla_snapshot, mods_snapshot;
};

// Any byte but 0 counts as true.
bool GetFlag(orvo::savestate::PayloadReader& r, bool* flag) {
  uint8_t byte = 0;
  if (!r.GetBytes(&byte, 1)) return false;
  *flag = byte != 0;
  return true;
}

// Reads the fields in the order Serialize writes them and touches only `s`, so the check callback
// can use it as well as Restore.
bool ParseSection(const orvo::savestate::Blob& blob, Section* s, std::string* error) {
  orvo::savestate::PayloadReader r(blob);
  if (!r.GetU32(s->version) || (s->version != 1 && s->version != 2) || r.AtEnd() ||
      !GetFlag(r, &s->vanilla_started) || !savestate::GetVector(r, s->vanilla, kFieldBytes)) {
    *error = "qr::Saves: payload";
    return false;
  }
  if (s->version == 2 && (!GetFlag(r, &s->on_mods_card) || !GetFlag(r, &s->mods_started) ||
                          !savestate::GetVector(r, s->mods, kFieldBytes))) {
    *error = "qr::Saves: payload (v2)";
    return false;
  }
  std::string why;
  // An empty field is valid and skips decoding: that card had nothing captured.
  if (!s->vanilla.empty() &&
      !title::SaveStateCodec::Decode(s->vanilla, &s->vanilla_snapshot, &why)) {
    *error = "qr::Saves: " + why;
    return false;
  }
  if (!s->mods.empty() && !title::SaveStateCodec::Decode(s->mods, &s->mods_snapshot, &why)) {
    *error = "qr::Saves: " + why;
    return false;
  }
  return true;
}

}  // namespace

// The -mods storage is not made here; SyncCard or Restore makes it when first needed.
Saves::Saves(Clock& clock, const Settings& settings)
    : clock_(clock), card_folder_(settings.mc_dir) {
  vanilla_ = std::make_unique<SaveStorage>(Config(card_folder_));
  // The callbacks capture nothing and find the object through Services when they run, so the
  // registration holds no pointer to this instance.
  savestate::Register(
      savestate::MakeTag("QRSV"), "qr::Saves", false,
      [](std::vector<uint8_t>& payload) { Services::Get().saves().Serialize(payload); },
      [](const orvo::savestate::Blob& blob, std::string& error) {
        return Services::Get().saves().Restore(blob, &error);
      },
      [](const orvo::savestate::Blob& blob, std::string& error) {
        // Parsed into a local and dropped, so a check leaves the cards as they are.
        Section section;
        return ParseSection(blob, &section, &error);
      });
}

// Both cards share capacity and present flags; only the folder differs.
SaveStorage::Config Saves::Config(const std::string& root) const {
  SaveStorage::Config config;
  config.root = root;
  config.capacity_kb = 7936;
  config.present = {true, false, true, false};
  return config;
}

// A storage not made yet counts as idle, or the first switch to the -mods card could not happen. A
// completion not yet taken counts as busy, because its output addresses are still needed.
bool Saves::Idle(const SaveStorage* storage) const {
  return !storage || (storage->state().state == 0 && !storage->state().completion);
}

namespace {

// Copies the card `from` into a temporary folder beside `to` and renames it into place, so an
// interrupted or failed copy leaves no partial card (the next start seeds it again).
void SeedCard(const std::string& from, const std::string& to, std::error_code& ec) {
  // A sibling of the target, so the final rename stays within one parent folder.
  const std::string temporary = to + ".seeding";
  std::error_code ignored;
  // Without an overwrite option fs::copy fails on files that already exist, so leftovers must go
  // first.
  fs::remove_all(temporary, ignored);  // an earlier seed cut short
  fs::copy(from, temporary, fs::copy_options::recursive | fs::copy_options::skip_symlinks, ec);
  if (!ec) fs::rename(temporary, to, ec);
  // Cleans up with the other error code, so `ec` keeps the copy's or rename's failure for the
  // caller's message.
  if (ec) fs::remove_all(temporary, ignored);
}

}  // namespace

void Saves::MakeModsStorage() {
  // An empty folder setting stays empty; appending the suffix would turn it into a relative folder
  // named "-mods".
  mods_ = std::make_unique<SaveStorage>(
      Config(card_folder_.empty() ? std::string() : card_folder_ + "-mods"));
}

std::string Saves::CardDirectory() const { return card_folder_ + (on_mods_card_ ? "-mods" : ""); }

// Follows the mods' on/off state. While either card is busy it returns without a change, and the
// next call through Active tries again.
void Saves::SyncCard() {
  const bool want = mods::AnyEnabled();
  if (on_mods_card_ == want || !Idle(vanilla_.get()) || !Idle(mods_.get())) return;
  if (!want) {
    on_mods_card_ = false;
  } else {
    if (!mods_) {
      const std::string seeded = card_folder_ + "-mods";
      std::error_code ec;
      // Seeds only when nothing exists at the path, so a -mods card with its own saves is never
      // overwritten. symlink_status does not follow links, so a dangling link also counts as
      // existing.
      if (!card_folder_.empty() &&
          fs::symlink_status(seeded, ec).type() == fs::file_type::not_found &&
          fs::is_directory(card_folder_, ec)) {
        SeedCard(card_folder_, seeded, ec);
        const std::string failed = ec ? " (copy failed: " + ec.message() + ")" : "";
        orvo::notice::Textf("[quillrun] saves: the -mods card %s seeded from %s%s\n",
                     seeded.c_str(), card_folder_.c_str(), failed.c_str());
      }
      // Comes after the seeding, so the storage is created over the copied files. A failed copy
      // does not stop it.
      MakeModsStorage();
    }
    on_mods_card_ = true;
    // When the game has already initialised the vanilla card, this one has to catch up: it is
    // started and given the stored prefix and serial. Otherwise Initialise does both later.
    if (vanilla_started_ && !mods_started_) {
      mods_started_ = mods_->Start();
      if (mods_started_ && !prefix_.empty()) mods_->Initialise(prefix_, serial_);
    }
  }
  outputs_ = Outputs();
  orvo::notice::Textf("[quillrun] saves: memory card -> %s (%s)\n", CardDirectory().c_str(),
               on_mods_card_ ? "the -mods card: a mod is on" : "the vanilla card");
}

// Submit, Update, GetResult and Publish reach the storage through here, so a change of mods takes
// effect at the next such call that finds both cards idle.
SaveStorage& Saves::Active() {
  SyncCard();
  return on_mods_card_ && mods_ ? *mods_ : *vanilla_;
}

uint32_t Saves::Initialise(uint32_t prefix, uint32_t serial) {
  std::string p, s;
  // The limits include the NUL: up to 7 characters of prefix and 15 of serial. Both are read
  // before either is stored, so a bad address leaves the earlier values.
  if (!GuestText(prefix, 8, &p) || !GuestText(serial, 16, &s)) return 0;
  prefix_ = p;
  serial_ = s;
  // Started once; after a failure the flag stays false and the next call tries again.
  if (!vanilla_started_) {
    vanilla_started_ = vanilla_->Start();
    if (!vanilla_started_) return 0;
  }
  const bool answer = vanilla_->Initialise(p, s);
  // The -mods card gets the same values, but the game's answer comes from the vanilla card alone.
  if (mods_) {
    if (!mods_started_) mods_started_ = mods_->Start();
    if (mods_started_) mods_->Initialise(p, s);
  }
  return answer ? 1 : 0;
}

// Invalid requests are passed in too rather than dropped by the callers, so the verbose log shows
// them before the refusal.
uint32_t Saves::Submit(SaveStorage::Request request, bool valid, const Outputs& outputs) {
  SaveStorage& storage = Active();
  const uint64_t now = clock_.boundary_count();
  const bool verbose = GetSettings().verbose;
  if (verbose) {
    orvo::notice::Textf(
        "[quillrun] saves: %s mc%u/%u save '%s' file '%s' %u bytes @ boundary %" PRIu64 "%s\n",
        OperationName(request.operation), request.port, request.slot, request.name.c_str(),
        request.file.c_str(), request.size, now, valid ? "" : " (INVALID arguments: refused)");
  }
  if (!valid) return 0;
  if (!storage.Submit(request, now)) {
    if (verbose)
      orvo::notice::Textf("[quillrun] saves:   refused by the storage (error %d)\n",
                   storage.last_submit_error());
    return 0;
  }
  // Replaced only after the storage accepts, so a refused request leaves the addresses of an
  // operation still running.
  outputs_ = outputs;
  // Mods hear of a save or load when it is accepted, not when it completes.
  if (request.operation == SaveStorage::kWrite) mods::OnSave(request.name, request.file);
  if (request.operation == SaveStorage::kRead) mods::OnLoad(request.name, request.file);
  return 1;
}

uint32_t Saves::Format(uint32_t port, uint32_t slot) {
  return Submit(NewRequest(SaveStorage::kFormat, port, slot), true, {});
}

uint32_t Saves::CreateSave(uint32_t port, uint32_t slot, uint32_t name) {
  SaveStorage::Request r = NewRequest(SaveStorage::kCreate, port, slot);
  const bool valid = GuestText(name, kNameBytes, &r.name);
  return Submit(std::move(r), valid, {});
}

uint32_t Saves::MeasureSave(uint32_t port, uint32_t slot, uint32_t name, uint32_t value) {
  SaveStorage::Request r = NewRequest(SaveStorage::kMeasure, port, slot);
  const bool valid = GuestText(name, kNameBytes, &r.name) && NoneOrRoom(value, 4);
  Outputs out;
  out.value = value;
  return Submit(std::move(r), valid, out);
}

uint32_t Saves::FindFile(uint32_t port, uint32_t slot, uint32_t name, uint32_t file, uint32_t size,
                         uint32_t entry) {
  // The found size travels in the same `value` output that MeasureSave uses; the entry is a block
  // of 64 bytes.
  SaveStorage::Request r = NewRequest(SaveStorage::kFind, port, slot);
  const bool valid = Names(name, file, &r) && NoneOrRoom(size, 4) && NoneOrRoom(entry, 64);
  Outputs out;
  out.value = size;
  out.entry = entry;
  return Submit(std::move(r), valid, out);
}

uint32_t Saves::Write(uint32_t port, uint32_t slot, uint32_t name, uint32_t file, uint32_t data,
                      int32_t size) {
  SaveStorage::Request r = NewRequest(SaveStorage::kWrite, port, slot);
  // Sized comes first because it sets `r.size`, which bounds the guest range below.
  bool valid = Sized(size, &r) && Names(name, file, &r);
  if (valid && r.size > 0) {
    const uint8_t* bytes = GuestRange(data, r.size);
    valid = bytes != nullptr;
    // The bytes are copied now, so the guest may reuse its buffer before the write completes.
    if (valid) r.data.assign(bytes, bytes + r.size);
  }
  return Submit(std::move(r), valid, {});
}

uint32_t Saves::Read(uint32_t port, uint32_t slot, uint32_t name, uint32_t file, uint32_t buffer,
                     int32_t size) {
  SaveStorage::Request r = NewRequest(SaveStorage::kRead, port, slot);
  // A read of 0 bytes is accepted whatever the buffer address.
  const bool valid = Sized(size, &r) && Names(name, file, &r) &&
                     (r.size == 0 || GuestRange(buffer, r.size) != nullptr);
  Outputs out;
  out.data = buffer;
  out.capacity = r.size;
  return Submit(std::move(r), valid, out);
}

int32_t Saves::Update(uint32_t port, uint32_t slot, uint32_t info) {
  const int32_t answer = Active().Update(port, slot, clock_.boundary_count());
  // Follows the storage's update, so an operation that finishes in this call has its results in
  // guest memory before the answer returns.
  Publish();
  if (info != 0) {
    const SaveStorage::CardInfo card = Active().StorageInfo(port, slot);
    PutWords(info, {card.type, card.free_kb, card.formatted});
  }
  return answer;
}

void Saves::GetResult(uint32_t result, uint32_t operation) {
  const SaveStorage::Result r = Active().GetResult(operation);
  PutWords(result, {r.succeeded, r.step, r.error});
}

// Hands a finished operation's results to the guest. Until it is taken, the completion keeps
// SyncCard from switching, so Active is still the card that did the work.
void Saves::Publish() {
  SaveStorage& storage = Active();
  std::optional<SaveStorage::Completion> c = storage.TakeCompletion();
  if (!c) return;
  if (GetSettings().verbose) {
    orvo::notice::Textf(
                 "[quillrun] saves:   completed: succeeded %d step %d error %d (%zu bytes)\n",
                 c->result.succeeded, c->result.step, c->result.error, c->data.size());
  }
  const std::string& failure = storage.last_failure();
  if (c->result.succeeded == 0 && !failure.empty()) {
    orvo::notice::Textf("[quillrun] saves: %s failed: %s\n", OperationName(c->operation), failure.c_str());
  }
  // After a failure the guest's output memory is left untouched.
  if (c->result.succeeded == 1) {
    if (outputs_.data != 0 && !c->data.empty()) {
      // The smaller of the two: 5000 bytes read for a capacity of 4096 copy 4096, and 100 bytes
      // leave the rest of the buffer as it was.
      const size_t n = c->data.size() < outputs_.capacity ? c->data.size() : outputs_.capacity;
      if (uint8_t* p = GuestRange(outputs_.data, n)) std::memcpy(p, c->data.data(), n);
    }
    if (outputs_.value != 0) {
      if (uint8_t* p = GuestRange(outputs_.value, 4)) std::memcpy(p, &c->value, 4);
    }
    if (outputs_.entry != 0 && c->has_entry) {
      if (uint8_t* p = GuestRange(outputs_.entry, 64)) std::memcpy(p, c->entry.bytes.data(), 64);
    }
  }
  // Cleared after failures too, so a later completion cannot write to old addresses.
  outputs_ = Outputs();
}

// Leaves `out` empty when there is no storage, an operation is in flight or the encoding fails;
// ParseSection accepts that as a card without state.
void Saves::CaptureCard(SaveStorage* storage, bool active, const char* word,
                        std::vector<uint8_t>& out) {
  out.clear();
  if (!storage) return;
  std::optional<SaveStorage::Snapshot> snap = storage->Capture();
  if (!snap) {
    orvo::notice::Textf(
                 "[quillrun] saves: an operation is in flight on the %s card at the checkpoint -- "
                 "not captured\n",
                 word);
    return;
  }
  title::SaveBindings::Snapshot s;
  s.storage = std::move(*snap);
  // The pending addresses belong to the active card, so the other card's snapshot keeps its
  // defaults.
  if (active) {
    s.value_output = outputs_.value;
    s.entry_output = outputs_.entry;
    s.data_output = outputs_.data;
    s.data_capacity = outputs_.capacity;
  }
  std::string error;
  if (!title::SaveStateCodec::Encode(s, &out, &error)) {
    out.clear();
    orvo::notice::Textf("[quillrun] saves: %s state not captured: %s\n", word, error.c_str());
  }
}

void Saves::Serialize(std::vector<uint8_t>& payload) {
  std::vector<uint8_t> vanilla, mods;
  CaptureCard(vanilla_.get(), !on_mods_card_, "vanilla", vanilla);
  CaptureCard(mods_.get(), on_mods_card_, "-mods", mods);
  // The order from here is the format: version, started flag, vanilla state, active-card flag,
  // -mods started flag, -mods state. ParseSection must change with it.
  orvo::savestate::PutU32(payload, kSectionVersion);
  payload.push_back(vanilla_started_ ? 1 : 0);
  savestate::PutVector(payload, vanilla);
  payload.push_back(on_mods_card_ ? 1 : 0);
  payload.push_back(mods_started_ ? 1 : 0);
  savestate::PutVector(payload, mods);
}

bool Saves::Restore(const orvo::savestate::Blob& blob, std::string* error) {
  Section s;
  if (!ParseSection(blob, &s, error)) return false;
  // Both snapshots are decoded and valid; refuse before anything changes when a generation has
  // run out, so no card is restored alone.
  const auto exhausted = [](const SaveStorage* storage, const title::SaveBindings::Snapshot& snap) {
    // A storage not made yet counts as generation 1. The larger of the two generations is tested:
    // 5 here and 9 in the snapshot pass, while the highest 64-bit value on either side is refused.
    const uint64_t current = storage ? storage->state().generation : 1;
    return (current > snap.storage.generation ? current : snap.storage.generation) == ~uint64_t{0};
  };
  if (!s.vanilla.empty() && exhausted(vanilla_.get(), s.vanilla_snapshot)) {
    *error = "qr::Saves: title::SaveStorage rejected the snapshot";
    return false;
  }
  if (!s.mods.empty() && exhausted(mods_.get(), s.mods_snapshot)) {
    *error = "qr::Saves: title::SaveStorage (-mods) rejected the snapshot";
    return false;
  }
  if (s.vanilla_started && !vanilla_started_) vanilla_started_ = vanilla_->Start();
  // Addresses from the running session do not belong to the restored guest memory.
  outputs_ = Outputs();
  const auto take_outputs = [this](const title::SaveBindings::Snapshot& snap) {
    outputs_ = {snap.value_output, snap.entry_output, snap.data_output, snap.data_capacity};
  };
  if (!s.vanilla.empty()) {
    if (!vanilla_->Restore(s.vanilla_snapshot.storage, s.vanilla_snapshot.storage.last_tick)) {
      *error = "qr::Saves: title::SaveStorage rejected the snapshot";
      return false;
    }
    // Kept here as well, so a -mods card started later by SyncCard is initialised with the
    // restored values.
    prefix_ = s.vanilla_snapshot.storage.prefix;
    serial_ = s.vanilla_snapshot.storage.serial;
    if (!s.on_mods_card) take_outputs(s.vanilla_snapshot);
  }
  // Set directly from the state; the next call through Active compares it with the mods now
  // enabled and may switch again.
  on_mods_card_ = s.on_mods_card;
  // A version 1 state ends here, as does a version 2 state that never used the -mods card.
  if (!s.on_mods_card && !s.mods_started && s.mods.empty()) return true;
  if (!mods_) MakeModsStorage();
  if (s.mods_started && !mods_started_) mods_started_ = mods_->Start();
  if (!s.mods.empty()) {
    if (!mods_->Restore(s.mods_snapshot.storage, s.mods_snapshot.storage.last_tick)) {
      *error = "qr::Saves: title::SaveStorage (-mods) rejected the snapshot";
      return false;
    }
    if (s.on_mods_card) take_outputs(s.mods_snapshot);
  }
  return true;
}

}  // namespace qr
