/*
 * Translates guest calls into storage requests and brings the answers back to guest registers and
 * memory. `Install` hands out handlers that lead to `Invoke`, which reads the argument registers;
 * `Submit` checks a request and remembers where its outputs go. A later update call advances the
 * storage, and `Publish` then writes the finished result to those addresses. The remembered
 * addresses belong to one request at a time, so a snapshot carries them together with the
 * storage's state, and validation checks that the two agree.
 */
#include "engine/games/slus_20000_zorbi_velkorn/saves/save_bindings.h"

#include <cstring>

#include "engine/base/failure.h"
#include "engine/games/slus_20000_zorbi_velkorn/input/snapshot_bytes.h"

namespace title {
namespace {

using Ee = orvo::ee::EmotionEngineState;

constexpr char kUnwritable[] = "SaveStorage: game output no longer writable";
constexpr char kCodec[] = "SaveStorage: invalid snapshot payload length, version or field encoding";

using orvo::Fail;

// A room of `count` bytes at a non-zero address.
bool Fits(uint32_t address, uint64_t count) {
  return address != 0 && SaveBindings::RamRange(address, count);
}

// Takes a signed value so that a negative answer fills the whole 64-bit register: -1 becomes
// 0xFFFFFFFFFFFFFFFF.
void SetV0(Ee& state, int64_t value) { state.SetLo64(Ee::kV0, uint64_t(value)); }

// The blob's fields in order, over a reader or a writer.
bool Fields(SnapshotBytes& b, SaveBindings::Snapshot& s) {
  // One walk serves both directions, so the order of these calls is the blob's layout, and moving
  // one changes the format for reading and writing alike. The local starts with the expected
  // value: a writer emits it, while a reader replaces it and the comparison then refuses a foreign
  // blob.
  uint32_t magic = SaveStateCodec::kMagic;
  if (!b.U32(magic) || magic != SaveStateCodec::kMagic) return false;
  if (!b.U32(s.version) || s.version != 1) return false;
  SaveStorage::Snapshot& t = s.storage;
  if (!b.U32(t.format) || t.format != 1) return false;
  if (!b.Boolean(t.initialised) || !b.Text(t.prefix, 7) || !b.Text(t.serial, 15)) return false;
  if (!b.U64(t.generation) || !b.U64(t.sequence) || !b.U64(t.last_tick)) return false;
  // The field is unsigned but travels as a signed word, so it passes through a local and is copied
  // back after the call. Without the copy back a decoded value would be lost. The operation and
  // error fields below do the same.
  int32_t state = int32_t(t.state);
  if (!b.I32(state) || !b.U32(t.steps)) return false;
  t.state = uint32_t(state);
  SaveStorage::Request& r = t.request;
  int32_t operation = int32_t(r.operation);
  if (!b.I32(operation) || !b.U32(r.port) || !b.U32(r.slot)) return false;
  r.operation = uint32_t(operation);
  if (!b.Text(r.name, 31) || !b.Text(r.file, 31) || !b.U32(r.size) || !b.Bytes(r.data, 0))
    return false;
  for (SaveStorage::Result& result : t.results) {
    uint32_t error = uint32_t(result.error);
    if (!b.I32(result.succeeded) || !b.I32(result.step) || !b.U32(error)) return false;
    result.error = int32_t(error);
  }
  for (SaveStorage::CardInfo& info : t.info)
    if (!b.I32(info.type) || !b.I32(info.free_kb) || !b.I32(info.formatted)) return false;
  bool present = t.completion.has_value();
  if (!b.Boolean(present)) return false;
  if (present) {
    // A reader needs an object to fill before the dereference below, while a writer already has
    // one, which must not be replaced by an empty one.
    if (b.reading()) t.completion = SaveStorage::Completion{};
    SaveStorage::Completion& c = *t.completion;
    int32_t op = int32_t(c.operation);
    uint32_t error = uint32_t(c.result.error);
    if (!b.U64(c.generation) || !b.U64(c.sequence) || !b.I32(op) || !b.I32(c.result.succeeded) ||
        !b.I32(c.result.step) || !b.U32(error) || !b.I32(c.value) ||
        !b.Raw(c.entry.bytes.data(), c.entry.bytes.size()) || !b.Boolean(c.has_entry) ||
        !b.Boolean(c.mutated) || !b.Bytes(c.data, SaveStorage::kMaxBytes))
      return false;
    c.operation = uint32_t(op);
    c.result.error = int32_t(error);
  }
  return b.U32(s.value_output) && b.U32(s.entry_output) && b.U32(s.data_output) &&
         b.U32(s.data_capacity);
}

}  // namespace

bool SaveBindings::RamRange(uint32_t address, uint64_t count) {
  if (address == 0) return false;
  // The scratchpad test comes first because its addresses have bit 28 set, which the main-memory
  // test below refuses. Only the low 14 bits give the offset: 0x70003FF0 leaves 0x10 bytes, so a
  // count of 16 fits and 17 does not.
  if ((address >> 28 & 7) == 7) return count <= 0x4000u - (address & 0x3FFFu);
  // Bits 25 to 28 must be clear, which keeps the offset below 32 MiB. The top three bits are
  // ignored, so 0x80100000 names the same place as 0x00100000.
  if ((address & 0x1E000000u) != 0) return false;
  // Compares the count with the bytes left instead of adding it to the address, so a huge count
  // cannot wrap round. 0x01FFFFFC leaves 4 bytes.
  return count <= 0x2000000u - (address & 0x1FFFFFFFu);
}

bool SaveBindings::String(uint32_t address, size_t max, std::string* text) const {
  if (!hooks_.read) return false;
  std::string out;
  for (uint32_t at = address;; ++at) {
    // Checked for each byte, since the length is unknown until the NUL is found and the text may
    // run up to the end of memory.
    if (!RamRange(at, 1)) return false;
    char c = 0;
    if (!hooks_.read(at, &c, 1)) return false;
    if (c == 0) break;
    // Comes after the NUL test, so a text of exactly `max` characters is accepted: with 31, up to
    // 32 bytes are read, the last being the NUL. `text` is left alone on every failure.
    if (out.size() == max) return false;
    out += c;
  }
  *text = std::move(out);
  return true;
}

bool SaveBindings::Write(uint32_t address, const void* source, uint32_t count,
                         std::string* error) const {
  // Comes before the address check, so an empty write succeeds even at address 0.
  if (count == 0) return true;
  if (!RamRange(address, count) || !hooks_.write || !hooks_.write(address, source, count))
    return Fail(error, kUnwritable);
  return true;
}

void SaveBindings::ClearOutputs() {
  value_output_ = entry_output_ = data_output_ = data_capacity_ = 0;
}

bool SaveBindings::Install(const Installer& installer) {
  if (!installer || !hooks_.read || !hooks_.write || !hooks_.now) return false;
  for (const uint32_t entry : {kInitialise, kUpdate, kGetResult, kFormat, kCreateSave, kMeasureSave,
                               kFindFile, kWrite, kRead, kStart}) {
    // The handler captures `this`, so the bindings must outlive whatever the installer keeps. A
    // continuation of 0 or the entry itself starts the call from the beginning; no call here can
    // be resumed in its middle.
    Handler handler = [this, entry](Ee& state, uint32_t continuation, std::string* error) {
      if (continuation != 0 && continuation != entry)
        return Fail(error, "SaveStorage: obsolete interior memory-card continuation");
      return Invoke(entry, state, error);
    };
    if (!installer(entry, std::move(handler))) return false;
  }
  return true;
}

// Arguments come from A0 (port), A1 (slot), A2 (name), A3 (file name, or the output of a measure),
// then T0 and T1. A bad argument is not a broken contract: it counts as refused and gives the
// guest 0.
bool SaveBindings::Submit(uint32_t operation, const Ee& state, uint32_t* answer) {
  SaveStorage::Request r;
  r.operation = operation;
  r.port = state.Low(Ee::kA0);
  r.slot = state.Low(Ee::kA1);
  // Outputs are gathered in locals and stored only once the storage has accepted the request, so a
  // refused call cannot redirect the outputs of the one in flight.
  uint32_t value = 0, entry = 0, data = 0, capacity = 0;
  bool ok = operation == SaveStorage::kFormat || String(state.Low(Ee::kA2), 31, &r.name);
  const bool names_file = operation == SaveStorage::kFind || operation == SaveStorage::kWrite ||
                          operation == SaveStorage::kRead;
  if (ok && names_file) ok = String(state.Low(Ee::kA3), 31, &r.file);
  if (ok && operation == SaveStorage::kMeasure) {
    value = state.Low(Ee::kA3);
    // A measure must have its output address, whereas a find, below, may leave either of its
    // outputs at 0.
    ok = Fits(value, 4);
  }
  if (ok && operation == SaveStorage::kFind) {
    value = state.Low(Ee::kT0);
    entry = state.Low(Ee::kT1);
    ok = (value == 0 || Fits(value, 4)) && (entry == 0 || Fits(entry, 64));
  }
  if (ok && (operation == SaveStorage::kWrite || operation == SaveStorage::kRead)) {
    const uint32_t at = state.Low(Ee::kT0);
    r.size = state.Low(Ee::kT1);
    // The guest chooses this size, so it is bounded before the buffer is resized to it.
    ok = r.size <= SaveStorage::kMaxBytes;
    if (ok && operation == SaveStorage::kWrite && r.size > 0) {
      r.data.resize(r.size);
      // The payload is copied at submission, so what the guest later does to its buffer does not
      // change the request.
      ok = RamRange(at, r.size) && hooks_.read && hooks_.read(at, r.data.data(), r.size);
    }
    if (ok && operation == SaveStorage::kRead) {
      ok = r.size == 0 || RamRange(at, r.size);
      data = at;
      capacity = r.size;
    }
  }
  // The storage is asked last, because a successful `Submit` there starts a request whose outputs
  // must already have been checked.
  if (!ok || !hooks_.now || !storage_.Submit(r, hooks_.now())) {
    refused_ += 1;
    *answer = 0;
    return false;
  }
  accepted_ += 1;
  value_output_ = value;
  entry_output_ = entry;
  data_output_ = data;
  data_capacity_ = capacity;
  *answer = 1;
  return true;
}

bool SaveBindings::Invoke(uint32_t address, Ee& state, std::string* error) {
  calls_ += 1;
  switch (address) {
    case kInitialise: {
      std::string prefix, serial;
      const bool read =
          String(state.Low(Ee::kA0), 7, &prefix) && String(state.Low(Ee::kA1), 15, &serial);
      SetV0(state, read && storage_.Initialise(prefix, serial) ? 1 : 0);
      return true;
    }
    case kUpdate: {
      const uint32_t port = state.Low(Ee::kA0), slot = state.Low(Ee::kA1),
                     info = state.Low(Ee::kA2);
      SetV0(state, storage_.Update(port, slot, hooks_.now ? hooks_.now() : 0));
      // A finished request is delivered before the card info is looked at, so an invalid info
      // address does not hold back its outputs. V0 is already set when either step fails.
      if (!Publish(error)) return false;
      if (info == 0) return true;
      if (!Fits(info, 12)) return Fail(error, "SaveStorage: invalid storage info output");
      const SaveStorage::CardInfo card = storage_.StorageInfo(port, slot);
      const int32_t words[3] = {card.type, card.free_kb, card.formatted};
      return Write(info, words, sizeof words, error);
    }
    case kGetResult: {
      const SaveStorage::Result result = storage_.GetResult(state.Low(Ee::kA0));
      // Packs two words into V0, `succeeded` low and `step` high: 1 and 3 give 0x0000000300000001.
      // The error goes to V1, and the same three values are also written to memory if A1 is not 0.
      state.SetLo64(Ee::kV0,
                    uint64_t(int64_t(result.succeeded)) + (uint64_t(uint32_t(result.step)) << 32));
      state.SetLo64(Ee::kV1, uint64_t(int64_t(result.error)));
      const uint32_t out = state.Low(Ee::kA1);
      const int32_t words[3] = {result.succeeded, result.step, result.error};
      return out == 0 || Write(out, words, sizeof words, error);
    }
    case kFormat:
    case kCreateSave:
    case kMeasureSave:
    case kFindFile:
    case kWrite:
    case kRead: {
      // The unqualified names are entry addresses and the `SaveStorage::` ones are operation
      // codes, so names that look alike on both sides are different constants.
      const uint32_t operation = address == kFormat        ? SaveStorage::kFormat
                                 : address == kCreateSave  ? SaveStorage::kCreate
                                 : address == kMeasureSave ? SaveStorage::kMeasure
                                 : address == kFindFile    ? SaveStorage::kFind
                                 : address == kWrite       ? SaveStorage::kWrite
                                                           : SaveStorage::kRead;
      uint32_t answer = 0;
      // The returned bool is not needed, since `answer` carries the verdict. A refusal is a normal
      // reply to the guest, so the call itself still returns true.
      Submit(operation, state, &answer);
      SetV0(state, answer);
      return true;
    }
    case kStart: {
      starts_ += 1;
      const bool ok = storage_.Start();
      if (!ok) failed_starts_ += 1;
      SetV0(state, ok ? 0 : -1);
      return true;
    }
    default:
      return Fail(error, "SaveStorage: unregistered entry");
  }
}

bool SaveBindings::Publish(std::string* error) {
  std::optional<SaveStorage::Completion> c = storage_.TakeCompletion();
  if (!c) return true;
  // The addresses are copied and cleared before anything is written. The completion has already
  // been taken from the storage, so a failed write is not tried again and no stale address is left
  // for the next request.
  const uint32_t value = value_output_, entry = entry_output_, data = data_output_;
  ClearOutputs();
  delivered_ += 1;
  // An unsuccessful operation counts as delivered but leaves guest memory untouched; the guest
  // learns of it through the result call.
  if (c->result.succeeded != 1) return true;
  if (data != 0 && !c->data.empty() &&
      !Write(data, c->data.data(), uint32_t(c->data.size()), error))
    return false;
  if (value != 0 && !Write(value, &c->value, 4, error)) return false;
  if (entry != 0 && c->has_entry && !Write(entry, c->entry.bytes.data(), 64, error)) return false;
  return true;
}

std::optional<SaveBindings::Snapshot> SaveBindings::Capture() const {
  std::optional<SaveStorage::Snapshot> storage = storage_.Capture();
  if (!storage) return std::nullopt;
  return Snapshot{
      1, std::move(*storage), value_output_, entry_output_, data_output_, data_capacity_};
}

bool SaveBindings::ValidateSnapshot(const Snapshot& s, std::string* error) {
  if (!SaveStorage::ValidateSnapshot(s.storage, error)) return false;
  if (s.version != 1 || (s.value_output != 0 && !Fits(s.value_output, 4)) ||
      (s.entry_output != 0 && !Fits(s.entry_output, 64)) ||
      s.data_capacity > SaveStorage::kMaxBytes ||
      (s.data_output != 0 && !RamRange(s.data_output, s.data_capacity)))
    return Fail(error, "SaveBindings: invalid output range or version");
  const SaveStorage::Snapshot& t = s.storage;
  // Data still waiting for delivery needs an output address with room for it, otherwise the next
  // `Publish` after a restore would write outside the buffer the guest gave.
  if (t.completion && !t.completion->data.empty() &&
      (s.data_output == 0 || t.completion->data.size() > s.data_capacity))
    return Fail(error, "SaveBindings: completed read exceeds its output");
  if (t.state != 0 && t.request.operation == SaveStorage::kRead &&
      (t.request.size != s.data_capacity || (t.request.size != 0 && s.data_output == 0)))
    return Fail(error, "SaveBindings: pending read disagrees with its output");
  // The outputs belong to the pending request if there is one, otherwise to the completion not yet
  // delivered; 0 stands for neither.
  const uint32_t owner = t.state != 0   ? t.request.operation
                         : t.completion ? t.completion->operation
                                        : 0;
  bool owned;
  if (owner == SaveStorage::kRead) {
    owned = s.value_output == 0 && s.entry_output == 0;
  } else {
    // Mirrors what `Submit` can store: only a find has an entry output, only a measure or a find
    // has a value output, and a measure must have one.
    owned =
        s.data_output == 0 && s.data_capacity == 0 &&
        (s.entry_output == 0 || owner == SaveStorage::kFind) &&
        (s.value_output == 0 || owner == SaveStorage::kMeasure || owner == SaveStorage::kFind) &&
        (owner != SaveStorage::kMeasure || s.value_output != 0);
  }
  if (!owned) return Fail(error, "SaveBindings: output belongs to a different operation");
  if (error) error->clear();
  return true;
}

bool SaveBindings::Restore(const Snapshot& snapshot, uint64_t now) {
  // Validation runs first and the storage is restored before the four addresses are taken, so on
  // failure the addresses here keep their old values. The call counters are not part of a snapshot
  // and carry on.
  if (!ValidateSnapshot(snapshot, nullptr) || !storage_.Restore(snapshot.storage, now))
    return false;
  value_output_ = snapshot.value_output;
  entry_output_ = snapshot.entry_output;
  data_output_ = snapshot.data_output;
  data_capacity_ = snapshot.data_capacity;
  return true;
}

void SaveBindings::Reset() {
  // The addresses go along with the storage's state, so that nothing completed later is written to
  // an old request's buffer. The counters keep their values.
  ClearOutputs();
  storage_.Reset();
}

bool SaveStateCodec::Encode(const SaveBindings::Snapshot& snapshot, std::vector<uint8_t>* bytes,
                            std::string* error) {
  if (!SaveBindings::ValidateSnapshot(snapshot, error)) return false;
  std::vector<uint8_t> out;
  SnapshotBytes writer(out, kMaxBlob);
  // `Fields` takes a mutable snapshot because it also serves the reader, hence the copy.
  SaveBindings::Snapshot copy = snapshot;
  if (!Fields(writer, copy)) return Fail(error, kCodec);
  *bytes = std::move(out);
  if (error) error->clear();
  return true;
}

bool SaveStateCodec::Decode(const std::vector<uint8_t>& bytes, SaveBindings::Snapshot* snapshot,
                            std::string* error) {
  if (bytes.size() > kMaxBlob) return Fail(error, kCodec);
  SaveBindings::Snapshot fresh;
  SnapshotBytes reader(bytes);
  // `Done` refuses bytes left over after the last field, so a valid snapshot followed by extra
  // data is rejected.
  if (!Fields(reader, fresh) || !reader.Done()) return Fail(error, kCodec);
  // Well-formed fields can still contradict each other, so the decoded snapshot passes the same
  // check as one to be encoded before it replaces the caller's.
  if (!SaveBindings::ValidateSnapshot(fresh, error)) return false;
  *snapshot = std::move(fresh);
  return true;
}

bool SaveStateCodec::Validate(const std::vector<uint8_t>& bytes, std::string* error) {
  // Runs the full decode into a throwaway object, so a blob passes here exactly when `Decode`
  // would accept it.
  SaveBindings::Snapshot scratch;
  return Decode(bytes, &scratch, error);
}

}  // namespace title
