/*
 * Holds the requests, the section registry and the hooks in one process-wide State that every
 * function here reaches through Get. A request made in mid-frame only fills its slot; the work
 * happens when Checkpoint calls the handler and that handler hands its two functions to
 * ServePending. Strings and byte vectors inside payloads go through one counted format, whose
 * reader checks the count before it believes it.
 */
#include "hle/savestate/savestate.h"

#include <utility>

namespace qr::savestate {
namespace {

// `pending` marks a request, not the path, so a request with an empty path is still taken and
// served.
struct Request {
  std::string path;
  bool pending = false;
};

struct State {
  orvo::savestate::SectionRegistry registry;
  std::function<void(uint64_t)> handler;
  Request save;
  Request load;
  std::vector<std::function<void()>> preparers;
};

State& Get() {
  static State* state = new State();  // kept until exit, never destroyed
  return *state;
}

// Leaves `path` alone when nothing is pending. The explicit clear is needed because a moved-from
// string may hold anything.
bool Take(Request& r, std::string& path) {
  if (!r.pending) return false;
  r.pending = false;
  path = std::move(r.path);
  r.path.clear();
  return true;
}

template <typename Out>
bool GetCounted(PayloadReader& reader, Out& out, size_t max_length) {
  uint32_t count = 0;
  if (!reader.GetU32(count)) return false;
  // Checked before the resize, so a damaged count cannot ask for a huge buffer: a count of 5 with
  // 3 bytes left fails here and `out` keeps its old value.
  if (count > max_length || count > reader.Remaining()) return false;
  Out bytes;
  bytes.resize(count);
  if (count && !reader.GetBytes(bytes.data(), count)) return false;
  out = std::move(bytes);
  return true;
}

}  // namespace

orvo::savestate::SectionRegistry& Registry() { return Get().registry; }

void Register(uint32_t tag, const char* name, bool required, SerializeFn serialize,
              RestoreFn restore, ValidateFn validate, LendFn lend) {
  orvo::savestate::SectionSpec spec;
  spec.tag = tag;
  spec.version = 1;
  spec.required = required;
  // A null name becomes an empty one, since a std::string must not be built from null.
  spec.name = name ? name : "";
  spec.serialize = std::move(serialize);
  spec.restore = std::move(restore);
  spec.validate = std::move(validate);
  spec.lend = std::move(lend);
  Registry().Register(std::move(spec));  // a second owner of a tag is ignored
}

void PutString(std::vector<uint8_t>& payload, std::string_view text) {
  orvo::savestate::PutU32(payload, uint32_t(text.size()));
  orvo::savestate::PutBytes(payload, text.data(), text.size());
}

void PutVector(std::vector<uint8_t>& payload, const std::vector<uint8_t>& bytes) {
  orvo::savestate::PutU32(payload, uint32_t(bytes.size()));
  orvo::savestate::PutBytes(payload, bytes.data(), bytes.size());
}

bool GetString(PayloadReader& reader, std::string& out, size_t max_length) {
  return GetCounted(reader, out, max_length);
}

bool GetVector(PayloadReader& reader, std::vector<uint8_t>& out, size_t max_length) {
  return GetCounted(reader, out, max_length);
}

void Checkpoint(uint64_t boundary) {
  // A copy, so a handler that installs another one does not destroy itself while it runs.
  const std::function<void(uint64_t)> handler = Get().handler;
  if (handler) handler(boundary);
}

void SetCheckpointHandler(std::function<void(uint64_t)> handler) {
  Get().handler = std::move(handler);
}

void RequestSave(std::string path) {
  Get().save.path = std::move(path);
  Get().save.pending = true;
}

void RequestLoad(std::string path) {
  Get().load.path = std::move(path);
  Get().load.pending = true;
}

bool TakeSaveRequest(std::string& path) { return Take(Get().save, path); }
bool TakeLoadRequest(std::string& path) { return Take(Get().load, path); }

// A pending request whose function is empty is still taken and counted, so it is dropped rather
// than kept for later. With both kinds pending the result is 2.
int ServePending(const std::function<void(const std::string&)>& save,
                 const std::function<void(const std::string&)>& load) {
  int served = 0;
  std::string path;
  if (TakeSaveRequest(path)) {
    if (save) save(path);
    ++served;
  }
  if (TakeLoadRequest(path)) {
    if (load) load(path);
    ++served;
  }
  return served;
}

void AddOwnerPreparer(std::function<void()> prepare) {
  // Empty functions are left out because PrepareOwners calls each entry without a test, and
  // calling an empty std::function throws.
  if (prepare) Get().preparers.push_back(std::move(prepare));
}

void PrepareOwners() {
  // By index: a preparer may make a service whose maker adds another preparer.
  for (size_t i = 0; i < Get().preparers.size(); ++i) {
    // Copied because an added preparer can make the vector reallocate, which would destroy the
    // function while it runs.
    const std::function<void()> prepare = Get().preparers[i];
    prepare();
  }
}

namespace testing {
void Reset() {
  State& s = Get();
  // Assigned in place, so a reference obtained from Registry() earlier stays valid and sees the
  // emptied registry.
  s.registry = orvo::savestate::SectionRegistry();
  s.handler = nullptr;
  s.save = Request();
  s.load = Request();
  s.preparers.clear();
}
}  // namespace testing

}  // namespace qr::savestate
