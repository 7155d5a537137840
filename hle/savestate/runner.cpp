/*
 * Saves the running game to one file and brings it back, possibly in a later process. Register
 * gives the registry the sections; Save captures them while the game fiber waits and writes the
 * file with its code, and Load checks that code before the registry validates and restores
 * anything. The saved stack holds host addresses, so the head records where each region lay: the
 * executable and the module instance must lie there again, while memory, table and stack may have
 * moved and get their words relocated. The head has to be restored before the stack, which reads
 * the saved regions from it.
 */
#include "hle/savestate/runner.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/base/atomic_write.h"
#include "engine/base/notice.h"
#include "engine/base/escape.h"
#include "engine/platform/host.h"
#include "engine/savestate/savestate.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/module/game_fiber.h"
#include "hle/module/run.h"
#include "hle/savestate/savestate.h"
#include "hle/savestate/stack_section.h"
#include "hle/savestate/state_key.h"

namespace qr::savestate_runner {
namespace {

using orvo::savestate::Blob;
using orvo::savestate::PayloadReader;
using orvo::savestate::PutU32;
using orvo::savestate::PutU64;

constexpr uint32_t kHeadTag = orvo::savestate::MakeTag("QRHD");
constexpr uint32_t kMemoryTag = orvo::savestate::MakeTag("RAM0");
constexpr uint32_t kModuleTag = orvo::savestate::MakeTag("QRWA");
constexpr uint32_t kStackTag = orvo::savestate::MakeTag("QRSK");
constexpr uint32_t kCodeTag = orvo::savestate::MakeTag("QRMC");
constexpr uint32_t kVersion = 1;
// Upper bounds for lengths read from a file, so that a damaged length is refused instead of being
// allocated and read.
constexpr size_t kMaxDiscPath = 4096;
constexpr size_t kMaxTrapState = 65536;
// CaptureModule writes all of the module's globals whatever their number, while ParseModule
// refuses a count above this, so the limit must stay at or above the module's own count.
constexpr uint32_t kMaxGlobals = 64;

State& Runner() { return Services::Get().savestate_runner(); }

uint64_t Address(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// This process's regions.
Regions Here() {
  Regions r;
  const ImageRange image = Image();
  r.image_start = image.start;
  r.image_size = image.size;
  const State& runner = Runner();
  if (runner.env != nullptr) {
    r.memory = Address(runner.env->memory.data);
    r.memory_size = runner.env->memory.size;
  }
  if (runner.module != nullptr && runner.module->desc != nullptr && runner.module->desc->table != nullptr) {
    if (const wasm_rt_funcref_table_t* table = runner.module->table()) {
      r.table = Address(table->data);
      r.table_bytes = uint64_t(table->size) * sizeof(wasm_rt_funcref_t);
    }
  }
  const game::GameFiber& fiber = game::Get();
  r.stack_base = Address(fiber.stack_base);
  // Rounded down to a multiple of 16: a base of 0x1000 with a size of 0x2008 ends at 0x3008 and
  // gives 0x3000. Stack contents are placed relative to this top, so saving and loading must round
  // alike.
  r.stack_top = (r.stack_base + fiber.stack_size) & ~uint64_t(15);
  r.guard = StackGuard();
  return r;
}

// Counts entries, whereas Here gives the table's size in bytes. Without a module or a table the
// count is 0.
uint32_t TableCount() {
  const GameModule* module = Runner().module;
  if (module == nullptr || module->desc == nullptr || module->desc->table == nullptr) return 0;
  const wasm_rt_funcref_table_t* table = module->table();
  return table != nullptr ? table->size : 0;
}

// ---- Head ----

void CaptureHead(std::vector<uint8_t>& p) {
  // The order of these writes is the section's format. ParseHead reads the fields in the same
  // order, so a field added here needs its counterpart there at the same place, and a new kVersion
  // so that older files are refused instead of misread.
  const Regions r = Here();
  PutU32(p, kVersion);
  PutU32(p, BuildId());
  PutU64(p, game::Get().boundary);
  PutU64(p, r.image_start);
  PutU64(p, r.image_size);
  PutU64(p, r.memory);
  PutU64(p, r.table);
  PutU64(p, r.table_bytes);
  PutU64(p, r.stack_base);
  PutU64(p, r.stack_top);
  const State& runner = Runner();
  PutU64(p, runner.module != nullptr ? Address(runner.module->instance) : 0);
  PutU64(p, Address(runner.env));
  savestate::PutString(p, GetSettings().iso_path);
  PutU64(p, r.guard);
}

bool ParseHead(const Blob& blob, Head* head, std::string& error) {
  PayloadReader r(blob);
  uint32_t version = 0;
  if (!r.GetU32(version) || version != kVersion) {
    error = "head: version";
    return false;
  }
  // Filled locally and moved out only when every field was read, so a truncated section leaves the
  // caller's head untouched. A disc path longer than kMaxDiscPath ends in the same "truncated"
  // error.
  Head h;
  uint64_t image_size = 0;
  Regions& s = h.regions;
  if (!r.GetU32(h.build) || !r.GetU64(h.boundary) || !r.GetU64(s.image_start) || !r.GetU64(image_size) ||
      !r.GetU64(s.memory) || !r.GetU64(s.table) || !r.GetU64(s.table_bytes) || !r.GetU64(s.stack_base) ||
      !r.GetU64(s.stack_top) || !r.GetU64(h.instance) || !r.GetU64(h.env) ||
      !savestate::GetString(r, h.disc, kMaxDiscPath) || !r.GetU64(s.guard)) {
    error = "head: truncated";
    return false;
  }
  *head = std::move(h);
  return true;
}

bool CheckHead(const Head& h, std::string& error) {
  char text[256];
  // The build is compared first because the later checks make sense only for the same executable:
  // with another one, equal addresses would still lead to different code.
  if (h.build != BuildId()) {
    std::snprintf(text, sizeof text, "head: the state was saved by another build (%08x, this executable is %08x)",
                  h.build, BuildId());
    error = text;
    return false;
  }
  // Return addresses on the saved stack point into the executable, and these are not relocated, so
  // it must be loaded at the very same address.
  const uint64_t start = Image().start;
  if (h.regions.image_start != start) {
    std::snprintf(text, sizeof text,
                  "head: the executable was loaded at another address (0x%llx, now 0x%llx): run with ASLR "
                  "disabled (the runner does this itself for --save-state/--load-state; QR_NO_RESPAWN set?)",
                  (unsigned long long)h.regions.image_start, (unsigned long long)start);
    error = text;
    return false;
  }
  const State& runner = Runner();
  const uint64_t instance = runner.module != nullptr ? Address(runner.module->instance) : 0;
  // The instance and the env are not among the regions that can be relocated, so saved pointers to
  // them hold only if both lie where they lay when the state was made.
  if (h.instance != instance || h.env != Address(runner.env)) {
    error = "head: the module instance moved (not a global?)";
    return false;
  }
  return true;
}

bool RestoreHead(const Blob& blob, std::string& error) {
  Head h;
  if (!ParseHead(blob, &h, error) || !CheckHead(h, error)) return false;
  const std::string& current = GetSettings().iso_path;
  // A different disc is reported but does not stop the load. Both paths are escaped, as one of
  // them comes from the file and control characters in it would otherwise reach the log.
  if (!h.disc.empty() && h.disc != current)
    orvo::notice::Textf("[quillrun] savestate: saved with disc '%s', loading with '%s'\n",
                 orvo::text::EscapeControls(h.disc).c_str(), orvo::text::EscapeControls(current).c_str());
  // RestoreStackSection takes the saved regions from here, and Load takes the boundary.
  Runner().loaded = std::move(h);
  return true;
}

// ---- Game memory ----

bool CheckMemory(const Blob& blob, std::string& error) {
  const GameModuleEnv* env = Runner().env;
  // The size must match exactly: the restore copies the whole payload over the memory, so a longer
  // one would run past its end and a shorter one would leave old bytes behind.
  if (env == nullptr || env->memory.data == nullptr || blob.payload.size() != env->memory.size) {
    error = "RAM0: size differs from the 32 MB memory";
    return false;
  }
  return true;
}

// ---- Module ----

struct ModuleState {
  std::vector<uint32_t> globals;
  uint32_t table_count = 0;
  std::vector<uint8_t> trap_state;
};

// Reads the 32-bit global at its offset inside the module's instance. There is no null check, so
// callers must keep i below GlobalCount, which is 0 when there is no module.
uint32_t GlobalAt(uint32_t i) {
  uint32_t v;
  const GameModule* module = Runner().module;
  std::memcpy(&v, static_cast<const char*>(module->instance) + module->desc->globals[i].offset, 4);
  return v;
}

uint32_t GlobalCount() {
  const GameModule* module = Runner().module;
  return module != nullptr && module->desc != nullptr ? module->desc->global_count : 0;
}

void CaptureModule(std::vector<uint8_t>& p) {
  const uint32_t count = GlobalCount();
  PutU32(p, kVersion);
  PutU32(p, count);
  for (uint32_t i = 0; i < count; ++i) PutU32(p, GlobalAt(i));
  PutU32(p, TableCount());
  PutU32(p, qr_run_call_depth());
  // The buffer is sized by the runtime itself, and CheckModule later demands the same size, so
  // qr_run_tls_restore gets exactly as many bytes as qr_run_tls_save was given room for.
  std::vector<uint8_t> trap(qr_run_tls_size(), 0);
  qr_run_tls_save(trap.data());
  savestate::PutVector(p, trap);
}

bool ParseModule(const Blob& blob, ModuleState* m, std::string& error) {
  PayloadReader r(blob);
  uint32_t version = 0, count = 0, depth = 0;
  if (!r.GetU32(version) || version != kVersion || !r.GetU32(count) || count > kMaxGlobals) {
    error = "module: version";
    return false;
  }
  m->globals.resize(count);
  for (uint32_t& v : m->globals) {
    if (!r.GetU32(v)) {
      error = "module: truncated";
      return false;
    }
  }
  // The call depth is read only to keep the reader in step with what CaptureModule wrote; it is
  // not passed on.
  if (!r.GetU32(m->table_count) || !r.GetU32(depth) || !savestate::GetVector(r, m->trap_state, kMaxTrapState)) {
    error = "module: truncated";
    return false;
  }
  return true;
}

bool CheckModule(const ModuleState& m, std::string& error) {
  if (m.table_count != TableCount()) {
    error = "module: the function table size differs (another build)";
    return false;
  }
  if (m.trap_state.size() != qr_run_tls_size()) {
    error = "module: the runtime TLS size differs (another build/runtime)";
    return false;
  }
  // The exported globals are addresses fixed by the module's layout; only the data-stack pointer
  // moves while the game runs.
  bool same = m.globals.size() == GlobalCount();
  // The count is compared first, which keeps i inside the module's own list of globals. A global
  // that is not exported passes with whatever value it has, while an exported one must equal its
  // current value.
  for (uint32_t i = 0; same && i < m.globals.size(); ++i)
    same = !Runner().module->desc->globals[i].exported || m.globals[i] == GlobalAt(i);
  if (!same) {
    error = "module: the module's layout differs (another build)";
    return false;
  }
  return true;
}

bool RestoreModule(const Blob& blob, std::string& error) {
  ModuleState m;
  // Both steps come before the first write, so a refused section changes neither the globals nor
  // the runtime's state.
  if (!ParseModule(blob, &m, error) || !CheckModule(m, error)) return false;
  const GameModule* module = Runner().module;
  for (uint32_t i = 0; i < m.globals.size(); ++i)
    std::memcpy(static_cast<char*>(module->instance) + module->desc->globals[i].offset, &m.globals[i], 4);
  qr_run_tls_restore(m.trap_state.data());
  return true;
}

// ---- Stack ----

void CaptureStackSection(std::vector<uint8_t>& p) {
  const Regions here = Here();
  const game::GameFiber& fiber = game::Get();
  const StackCensus census = CaptureStack(fiber.game, here, p);
  // Sections are also captured for putting things back after a refused load; the flag limits the
  // report to real saves.
  if (Runner().saving) ReportStack(fiber.game, here, census, GetSettings().verbose);
}

bool RestoreStackSection(const Blob& blob, std::string& error) {
  StackPlan plan;
  const Regions here = Here();
  // PlanStack works out the new stack contents and context without placing them, so an error here
  // leaves the fiber as it was. The saved regions come from the head, which must therefore have
  // been restored already.
  if (!PlanStack(blob, Runner().loaded.regions, here, game::Get().stack_size, &plan, error)) {
    error = "stack: " + error;
    return false;
  }
  if (plan.moved_memory != 0 || plan.moved_table != 0 || plan.moved_stack != 0)
    orvo::notice::Textf("[quillrun] savestate: relocated %llu memory, %llu table, %llu stack words (the regions moved "
                 "between processes)\n",
                 (unsigned long long)plan.moved_memory, (unsigned long long)plan.moved_table,
                 (unsigned long long)plan.moved_stack);
  game::GameFiber& fiber = game::Get();
  // This overwrites the game fiber's own stack, which is why Load refuses to run on that fiber.
  // The contents and the context belong together: the context's registers refer to the stack just
  // placed.
  PlaceStack(here.stack_top, plan.bytes);
  fiber.game = plan.context;
  // The stack now holds a game in progress, even if this process has not run the fiber yet, so it
  // must count as started.
  fiber.started = true;
  return true;
}

// ---- Whole-file checks: a refused file applies nothing ----

const Blob* Find(const std::vector<Blob>& blobs, uint32_t tag) {
  for (const Blob& b : blobs)
    if (b.tag == tag) return &b;
  return nullptr;
}

// Runs the parsing and checking halves of the head, module and stack restores on local copies, so
// a fault in the last section is found before the first one is applied.
bool CheckState(const std::vector<Blob>& blobs, std::string& error) {
  const Blob* head_blob = Find(blobs, kHeadTag);
  const Blob* module_blob = Find(blobs, kModuleTag);
  const Blob* stack_blob = Find(blobs, kStackTag);
  // Missing sections are the registry's to report.
  if (head_blob == nullptr || module_blob == nullptr || stack_blob == nullptr) return true;
  Head head;
  if (!ParseHead(*head_blob, &head, error) || !CheckHead(head, error)) return false;
  ModuleState module;
  if (!ParseModule(*module_blob, &module, error) || !CheckModule(module, error)) return false;
  StackPlan plan;
  // Uses the regions of the head parsed just above, since Runner().loaded still describes an
  // earlier load, if any, at this point.
  if (!PlanStack(*stack_blob, head.regions, Here(), game::Get().stack_size, &plan, error)) {
    error = "stack: " + error;
    return false;
  }
  return true;
}

bool OnFiber() { return game::Get().in_game; }

std::string SectionText(const Blob& b) {
  return orvo::savestate::TagName(b.tag) + ":v" + std::to_string(b.version);
}

}  // namespace

ImageRange Image() {
  orvo::host::ExecutableImage image;
  orvo::host::ExecutableImageRange(&image);
  return {image.start, image.size, image.slide};
}

void SetKeyFolder(const std::string& folder) { Runner().key_folder = folder; }
const std::string& KeyFolder() { return Runner().key_folder; }

// Keeps the addresses of both arguments, not copies, so they must stay alive and in place for as
// long as states are saved or loaded.
void Register(GameModuleEnv& env, GameModule& module) {
  Runner().env = &env;
  Runner().module = &module;
  savestate::Register(kHeadTag, "runner/head", true, CaptureHead, RestoreHead);
  // A save writes the memory from where it lies (the fiber waits while the file is made); the
  // copy is for a refused load's put-back only.
  const auto memory = []() -> orvo::savestate::ByteView {
    const GameModuleEnv* env = Runner().env;
    if (env == nullptr || env->memory.data == nullptr) return {};
    return {env->memory.data, env->memory.size};
  };
  savestate::Register(
      kMemoryTag, "runner/RAM0", true,
      [memory](std::vector<uint8_t>& p) {
        const orvo::savestate::ByteView m = memory();
        if (m.data != nullptr) p.assign(m.data, m.data + m.size);
      },
      [](const Blob& blob, std::string& error) {
        if (!CheckMemory(blob, error)) return false;
        std::memcpy(Runner().env->memory.data, blob.payload.data(), blob.payload.size());
        return true;
      },
      CheckMemory, memory);
  savestate::Register(kModuleTag, "runner/module", true, CaptureModule, RestoreModule);
  savestate::Register(kStackTag, "runner/stack", true, CaptureStackSection, RestoreStackSection);
  // Filled by Save once the file's bytes are known; its restore has nothing to do.
  savestate::Register(kCodeTag, "runner/auth", true, [](std::vector<uint8_t>&) {},
                      [](const Blob&, std::string&) { return true; });
  savestate::Registry().RegisterValidation("runner/state", CheckState);
}

bool Registered() { return Runner().module != nullptr; }

bool Save(const std::string& path, uint64_t boundary, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (OnFiber()) {
    *error = "Save must run on the host fiber";
    return false;
  }
  StateKey key;
  if (!ReadKey(Runner().key_folder, true, &key, error)) return false;
  // Set before the capture, because CaptureHead writes this value into the file.
  game::Get().boundary = boundary;
  Runner().saving = true;
  // The memory section may be lent as a view of the live memory instead of a copy, so the game
  // must not run until the file has been written.
  std::vector<Blob> blobs = savestate::Registry().CaptureLending();
  Runner().saving = false;
  orvo::savestate::FileMeta meta;
  meta.version = orvo::savestate::FileVersionFor(blobs);
  // The file's own header has room for 32 bits only, so boundary 4294967297 appears there as 1.
  // The head section carries all 64 bits, and that is the value Load uses.
  meta.boundary = uint32_t(boundary);
  Blob* code_blob = nullptr;
  for (Blob& b : blobs)
    if (b.tag == kCodeTag) code_blob = &b;
  if (code_blob == nullptr) {
    *error = "the savestate runner is not registered";
    return false;
  }
  // Zeros reserve the code's exact size, so the lengths and offsets in the serialized file are
  // final before the code is worked out and put in place.
  code_blob->payload.assign(StateCode().size(), 0);
  // Serialized once: the code covers everything but its own section, which then takes it.
  std::vector<uint8_t>& bytes = Runner().save_image;
  if (!orvo::savestate::SerializeStateFile(meta, blobs, &bytes)) {
    // The serializer reports only that it failed; this call is made to supply the reason.
    orvo::savestate::CheckWritable(blobs, error);
    return false;
  }
  const bool written = WriteCodedState(path, key, &bytes, error);
  // The key is wiped before the result is looked at, so that it does not stay in memory on either
  // path.
  key.fill(0);
  if (!written) return false;
  // Replaced only after the file was written, so a failed save leaves the list of the last
  // successful one for WriteSidecar.
  Runner().last_sections.clear();
  uint64_t total = 0;
  for (const Blob& b : blobs) {
    Runner().last_sections.push_back(SectionText(b));
    total += b.Size();
  }
  orvo::notice::Textf("[quillrun] savestate: saved %s at boundary %llu (%zu sections, %.1f MB)\n", path.c_str(),
               (unsigned long long)boundary, blobs.size(), double(total) / 1048576.0);
  return true;
}

std::string LastSections() {
  std::string out;
  for (const std::string& s : Runner().last_sections) out += (out.empty() ? "" : ",") + s;
  return out;
}

bool WriteSidecar(const std::string& path, uint64_t boundary, const std::string& extra, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  const long long wall_ms = (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
  // Each entry is a key=value line, and extra is appended as it is, so the caller supplies its
  // line ends. The sections line describes the most recent successful save, so this should be
  // called right after the Save of the same path.
  const std::string text = "frame=" + std::to_string(boundary) + "\nwall_ms=" + std::to_string(wall_ms) +
                           "\nbuild_id=" + BuildIdText() + "\ncomposition=quillrun\nsections=" + LastSections() +
                           "\n" + extra;
  const std::string sidecar = path + ".meta";
  const std::string temporary = sidecar + ".tmp";
  // The text goes to the temporary name first and then replaces the sidecar, so a reader does not
  // meet a half-written one.
  orvo::file::WriteFault fault;
  if (orvo::file::WriteReplacing(sidecar, text, &fault, {temporary})) return true;
  if (fault.step == orvo::file::WriteStep::kFolderSync) return true;  // the sidecar is in place
  *error = (fault.step == orvo::file::WriteStep::kCreate ? "cannot create " + temporary
                                                         : "cannot write " + sidecar);
  return false;
}

bool Load(const std::string& path, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (OnFiber()) {
    *error = "Load must run on the host fiber";
    return false;
  }
  std::vector<uint8_t> bytes;
  orvo::savestate::FileMeta meta;
  std::vector<Blob> blobs;
  // Parsing only splits the file into sections; nothing is handed to their owners until the code
  // has been compared below.
  if (!orvo::savestate::ReadStateBytes(path, &bytes, error) ||
      !orvo::savestate::ParseStateFile(bytes.data(), bytes.size(), &meta, &blobs, error))
    return false;
  // Authenticated before anything of the file is used: the stack section restores host return
  // addresses and registers.
  StateKey key;
  if (!ReadKey(Runner().key_folder, false, &key, error)) return false;
  const bool authentic = CodeMatches(key, bytes.data(), bytes.size());
  key.fill(0);
  if (!authentic) {
    *error = path + " was not written by this installation, or was changed after: not loaded";
    return false;
  }
  // The raw file was needed for the code comparison alone; from here on only the parsed sections
  // are used.
  bytes = {};
  // These three preparations come after the last check made here, so a file refused above does not
  // disturb the running game, and before Restore, which starts replacing state.
  savestate::PrepareOwners();
  Services::Get().PrepareForRestore(blobs);
  game::HoldForLoad();
  for (const Blob& b : blobs) {
    // A section without an owner is only logged, so such a file can still load without that part.
    if (!savestate::Registry().Has(b.tag))
      orvo::notice::Textf("[quillrun] savestate: section %s has no owner in this build -- skipped\n",
                   orvo::savestate::TagName(b.tag).c_str());
  }
  if (!savestate::Registry().Restore(blobs, error)) return false;
  // Copied only after the whole restore succeeded. RestoreHead fills loaded earlier, so a load
  // refused at a later section changes that head but not what LoadedBoundary reports.
  Runner().loaded_boundary = Runner().loaded.boundary;
  orvo::notice::Textf("[quillrun] savestate: loaded %s (boundary %llu, %zu sections)\n", path.c_str(),
               (unsigned long long)Runner().loaded_boundary, blobs.size());
  return true;
}

uint64_t LoadedBoundary() { return Runner().loaded_boundary; }

}  // namespace qr::savestate_runner
