/*
 * Joins two lists, the engine's registered rows and a title's function addresses, into callable
 * bindings. Registration appends rows, LoadTitleManifest parses the title file, Resolve attaches
 * to each title row a pointer to the first matching engine row, and Install builds a closure by
 * row kind and passes it to the callback. The rows must stay unchanged from Resolve until Install
 * is done, because of those pointers. Each counted binding shares an atomic counter with a hit
 * cell, which HitTotal and HitList read later.
 */
#include "engine/ee/kernel/sdk_binding_manifest.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "engine/base/whole_file.h"
#include "engine/ee/kernel/guest_libc.h"
#include "engine/ee/kernel/guest_park.h"
#include "engine/ee/kernel/kernl_bindings.h"
#include "engine/ee/kernel/kernl_boot.h"
#include "engine/ee/kernel/kernl_timer.h"

namespace orvo::ee {
namespace {

// Split at tabs: consecutive tabs give empty fields, a tab at the very end no extra field.
std::vector<std::string> Fields(const std::string& line) {
  // For example "a", tab, tab, "b", tab gives "a", "" and "b": after the last tab `start` equals
  // the line size and the loop ends.
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < line.size()) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string::npos) {
      fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return fields;
}

// strtoull's reading (base by prefix, blanks and sign, stopping at the first stray character, all
// ones past 64 bits), cut to 32 bits.
uint32_t ParseAddress(const std::string& text) { return uint32_t(std::strtoull(text.c_str(), nullptr, 0)); }

}  // namespace

SdkBindingManifest& SdkBindingManifest::Instance() {
  static SdkBindingManifest* const manifest = new SdkBindingManifest;
  return *manifest;
}

// Appends without looking for duplicates. Lookups take the first match, so an earlier registration
// wins over a later one with the same library and name.
void SdkBindingManifest::Register(const std::string& library, const std::string& name, HostFn host_fn) {
  EngineRow row;
  row.library = library;
  row.name = name;
  row.kind = kBuiltin;
  row.host_fn = host_fn;
  rows_.push_back(std::move(row));
}

void SdkBindingManifest::RegisterWrap(const std::string& library, const std::string& name, WrapFn wrap_fn,
                                      bool return_to_caller) {
  EngineRow row;
  row.library = library;
  row.name = name;
  row.kind = kWrap;
  row.wrap_fn = wrap_fn;
  row.return_to_caller = return_to_caller;
  rows_.push_back(std::move(row));
}

void SdkBindingManifest::RegisterRecompiled(const std::string& library, const std::string& name) {
  EngineRow row;
  row.library = library;
  row.name = name;
  row.kind = kRecompiled;
  rows_.push_back(std::move(row));
}

// Sees builtin rows alone and compares the library literally: a row with an empty library is not a
// wildcard here, unlike in Find.
SdkBindingManifest::EngineRow* SdkBindingManifest::FindExact(const std::string& library, const std::string& name) {
  for (EngineRow& row : rows_) {
    if (row.kind == kBuiltin && row.name == name && row.library == library) return &row;
  }
  return nullptr;
}

// Must run before Install, which reads the value while building the binding; zero means no wait
// wrapping.
bool SdkBindingManifest::MarkWaitBody(const std::string& library, const std::string& name, int32_t value) {
  EngineRow* row = FindExact(library, name);
  if (row != nullptr) row->wait_body = value;
  return row != nullptr;
}

// Affects later Install calls alone, since a binding already built holds its own copy of the
// function pointer.
bool SdkBindingManifest::Rebind(const std::string& library, const std::string& name, HostFn host_fn) {
  EngineRow* row = FindExact(library, name);
  if (row != nullptr) row->host_fn = host_fn;
  return row != nullptr;
}

// Registration order decides, not how exact the match is: a row with an empty library registered
// first hides a later row that names the library.
const SdkBindingManifest::EngineRow* SdkBindingManifest::Find(const std::string& library,
                                                              const std::string& name) const {
  for (const EngineRow& row : rows_) {
    if (row.name == name && (row.library.empty() || row.library == library)) return &row;
  }
  return nullptr;
}

void SdkBindingManifest::RegisterBuiltins() {
  KernlBoot::Register(*this);
  KernlTimer::Register(*this);
  KernlFileIo::Register(*this);
  KernlSifRpc::Register(*this);
  KernlSbrk::Register(*this);
  RegisterLibscfBindings(*this);
  RegisterLibdevBindings(*this);
  // With true, Install's binding sets pc to the guest's return address once the wrap reports done;
  // strlen passes false, so the binding leaves pc as the wrap function left it.
  RegisterWrap("libc.a", "memcpy", &Libc::Memcpy, true);
  RegisterWrap("libc.a", "memmove", &Libc::Memmove, true);
  RegisterWrap("libc.a", "memset", &Libc::Memset, true);
  RegisterWrap("libc.a", "strlen", &Libc::Strlen, false);
  for (const char* name : {"_sceSnprintf", "snprintf_char", "_sceSnprintf_pf", "sceSnprintf", "printfloat", "ftoi",
                           "kputchar", "deci2Putchar", "kputs"}) {
    RegisterRecompiled("libkernl.a", name);
  }
}

bool SdkBindingManifest::LoadTitleManifest(const std::string& path, std::vector<TitleRow>* rows,
                                           std::string* error) {
  std::string text;
  if (!orvo::file::ReadWhole(path, kMaxManifestBytes, &text)) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  size_t line_number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without a newline is still read; `start` then becomes size + 1, which ends the
    // loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so error messages give the line's real
    // position in the file.
    line_number += 1;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Fields(line);
    const std::string where = path + ":" + std::to_string(line_number) + ": ";
    // A line with two names and a closing tab has just two fields and fails here, because a final
    // tab adds no empty field.
    if (fields.size() < 3) {
      if (error) *error = where + "expected library<TAB>name<TAB>address";
      return false;
    }
    TitleRow row;
    row.library = fields[0];
    row.name = fields[1];
    row.address = ParseAddress(fields[2]);
    if (fields.size() > 3) row.note = fields[3];
    // Zero stands for text that is not a number as well as a literal 0. A value such as
    // 0x100000000 also lands here, since its low 32 bits are zero.
    if (row.address == 0) {
      if (error) *error = where + "bad address";
      return false;
    }
    // A null `rows` turns the call into a pure syntax check of the file.
    if (rows != nullptr) rows->push_back(std::move(row));
  }
  return true;
}

// Keeps order and length: a title row without an engine row stays, with a null `engine`, and
// Install gives it a parking binding. The pointers go into a vector, so a later registration may
// reallocate it and leave them dangling.
std::vector<SdkBindingManifest::Resolved> SdkBindingManifest::Resolve(const std::vector<TitleRow>& rows) const {
  std::vector<Resolved> resolved;
  for (const TitleRow& row : rows) {
    Resolved r;
    // Copies the title part through the base class, leaving `engine` to be set separately.
    static_cast<TitleRow&>(r) = row;
    r.engine = Find(row.library, row.name);
    resolved.push_back(std::move(r));
  }
  return resolved;
}

// Const because the cells are mutable bookkeeping, filled by the const Install. Shared ownership
// keeps the counter alive for the binding even after the cell list is cleared.
std::shared_ptr<std::atomic<uint64_t>> SdkBindingManifest::NewCell(const std::string& name, uint32_t address) const {
  auto hits = std::make_shared<std::atomic<uint64_t>>(0);
  std::lock_guard<std::mutex> lock(cells_lock_);
  cells_.push_back(HitCell{name, address, hits});
  return hits;
}

// Each row ends as either installed or refused, while `missing` overlaps both. Five rows, one
// without an engine row and one recompiled without a body, give installed 4, refused 1 and missing
// 1 if the callback accepts the rest. `install_at` must be set, since calling an empty
// std::function throws; `lookup_recompiled` and `wrap_wait` may be empty.
uint32_t SdkBindingManifest::Install(const std::vector<Resolved>& rows, const InstallAt& install_at,
                                     const LookupRecompiled& lookup_recompiled, uint32_t* unimplemented,
                                     uint32_t* failed, const WrapWait& wrap_wait) const {
  uint32_t installed = 0;
  uint32_t missing = 0;
  uint32_t refused = 0;
  for (const Resolved& row : rows) {
    const uint32_t address = row.address;
    Binding binding;
    const EngineRow* engine = row.engine;
    if (engine == nullptr) {
      // Parks with the library and function named, so the stop says what is missing.
      auto detail = std::make_shared<const std::string>(row.library + " " + row.name);
      binding = [detail](EmotionEngineState&, uint32_t entered) {
        GuestPark::Forever("sdk_unimplemented", entered, detail->c_str());
      };
      missing += 1;
    } else if (engine->kind == kBuiltin) {
      auto hits = NewCell(row.name, address);
      const HostFn host_fn = engine->host_fn;
      binding = [hits, host_fn](EmotionEngineState& state, uint32_t) {
        // Relaxed order is enough, as the counter is a plain tally and publishes no other data.
        hits->fetch_add(1, std::memory_order_relaxed);
        if (host_fn != nullptr) host_fn(state);
      };
      // The counting closure goes inside the wrapper, so hits are counted when the wrapper calls
      // it.
      if (engine->wait_body != 0 && wrap_wait) binding = wrap_wait(address, std::move(binding), engine->wait_body);
    } else if (engine->kind == kRecompiled) {
      Binding body = lookup_recompiled ? lookup_recompiled(address) : nullptr;
      // Nothing can run for this row, so it is refused before a hit cell is made or the callback
      // is called.
      if (!body) {
        refused += 1;
        continue;
      }
      auto hits = NewCell(row.name, address);
      binding = [hits, body, address](EmotionEngineState& state, uint32_t entered) {
        // The body may be entered at an address inside the function. With address 0x1000, entering
        // at 0x1010 runs the body but adds no hit, so the count stays one per entry at the top.
        if (entered == address) hits->fetch_add(1, std::memory_order_relaxed);
        body(state, entered);
      };
    } else {
      Binding body = lookup_recompiled ? lookup_recompiled(address) : nullptr;
      auto hits = NewCell(row.name, address);
      const WrapFn wrap_fn = engine->wrap_fn;
      const bool return_to_caller = engine->return_to_caller;
      binding = [hits, body, address, wrap_fn, return_to_caller](EmotionEngineState& state, uint32_t entered) {
        // The host function replaces the call from its start, so it is tried at the first address
        // alone; entering further in goes straight to the guest body.
        if (entered == address) {
          hits->fetch_add(1, std::memory_order_relaxed);
          if (wrap_fn != nullptr && wrap_fn(state)) {
            // The guest body, which would have jumped back to the caller, is skipped, so the
            // return is done here through the ra register.
            if (return_to_caller) state.pc = state.Low(EmotionEngineState::kRa);
            return;
          }
        }
        if (body) body(state, entered);
      };
    }
    if (install_at(address, std::move(binding))) {
      installed += 1;
    } else {
      refused += 1;
    }
  }
  if (unimplemented != nullptr) *unimplemented = missing;
  if (failed != nullptr) *failed = refused;
  return installed;
}

uint64_t SdkBindingManifest::HitTotal() const {
  std::lock_guard<std::mutex> lock(cells_lock_);
  // The lock protects the list, not the counters, so bindings may keep counting during the sum and
  // the total is a running figure.
  uint64_t total = 0;
  for (const HitCell& cell : cells_) total += cell.hits->load(std::memory_order_relaxed);
  return total;
}

std::string SdkBindingManifest::HitList() const {
  std::lock_guard<std::mutex> lock(cells_lock_);
  std::string text;
  for (const HitCell& cell : cells_) {
    const uint64_t hits = cell.hits->load(std::memory_order_relaxed);
    if (hits == 0) continue;
    // The longest tail is 3 characters of "@0x", 8 hex digits, a colon and 20 decimal digits: 32
    // plus the terminator, which fits.
    char tail[48];
    std::snprintf(tail, sizeof tail, "@0x%" PRIx32 ":%" PRIu64, cell.address, hits);
    if (!text.empty()) text += ",";
    text += cell.name + tail;
  }
  return text;
}

// Clearing the rows invalidates pointers in earlier Resolve results. Bindings already installed
// still count into their own counters, but those no longer appear in the totals.
void SdkBindingManifest::ResetForTest() {
  rows_.clear();
  std::lock_guard<std::mutex> lock(cells_lock_);
  cells_.clear();
}

}  // namespace orvo::ee
