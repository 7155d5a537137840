// The probe dumps of the played character's chunk: its instances by kind, the collision hulls of
// named instances, and the game's texture and material tables with the textured shaders in memory.
#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>

#include "engine/base/bytes.h"
#include "engine/base/notice.h"
#include "game/guest_map.h"
#include "hle/diag/guest_read.h"
#include "hle/diag/probe.h"
#include "hle/diag/probe_reads.h"

namespace qr::probe {
namespace {

using diag::F32;
using diag::Follow;
using diag::Has;
using diag::S32;
using diag::U16;
using diag::U32;
using diag::U8;

// These caps limit how much is printed or walked for one item. The counts shown in the lines are
// the stored ones, so they can be higher than the number of entries listed.
constexpr uint32_t kMaxCounted = 5000, kMaxHulls = 16, kMaxVertices = 12, kMaxPlanes = 8;
constexpr uint32_t kMaxJointMatrices = 8, kMaxLiveJoints = 8, kMaxTableEntries = 512;
constexpr uint32_t kModelCollisionBytes = 144, kHullBytes = 32;
constexpr uint32_t kShaderTag = 0x48535251u;    // "QRSH" as stored
constexpr uint32_t kMaterialTag = 0x544D5251u;  // "QRMT" as stored
// Kind 1 comes first because `DumpInstances` prints a context once, under the first kind that
// holds it, and `PrintInstance` takes a kind 1 name straight from the node.
constexpr uint32_t kPrintedKinds[] = {1, 3, 0, 4, 5, 7, 8};

// The chunk and instance lists of the played character, or false.
bool PlayerLists(State* state, uint32_t* lists) {
  // `state` is filled even when this fails; `lists` is written only once the chunk is known to be
  // readable.
  if (!Read(state) || !Has(state->chunk, kChunkBytes)) return false;
  *lists = Follow(state->chunk, 348, kListsBytes);
  return *lists != 0;
}

// The attribute lets the compiler check the arguments against the format, which it can't do for a
// plain variadic function.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut at 1023 characters, so long lines are built by appending several results.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

void PrintInstance(uint32_t context, uint32_t kind, uint32_t node) {
  const uint32_t object = kind == 1 ? Follow(node, 120, kObjectBytes) : 0;
  // For kind 1 the list node itself leads to the name; for other kinds the name is looked up
  // through the context's own name node.
  const std::string name = kind == 1 ? (object ? RdString(object + 20) : std::string()) : ContextName(context);
  float p[3] = {};
  PlacePosition(context, p);
  const uint32_t flags = U32(context, 4);
  // The words after the flags repeat single bits: 0x80010 prints " solid solidModel".
  orvo::notice::Printf(
      "[probe]   inst 0x%08X id %d k%u '%s' at (%.1f %.1f %.1f) box (%.1f %.1f %.1f)-(%.1f %.1f %.1f) "
      "flags 0x%05X%s%s%s\n",
      context, S32(context, 340), kind, Shown(name).c_str(), p[0], p[1], p[2], F32(context, 64), F32(context, 68),
      F32(context, 72), F32(context, 80), F32(context, 84), F32(context, 88), flags,
      (flags & 0x10) ? " solid" : "", (flags & 0x80000) ? " solidModel" : "",
      (flags & 0x40000) ? " dynScenery" : "");
}

// Chooses the hulls to print: the context's own hull first, then the given one, then the array of
// its model. When none of these exists the count is 0 and `PrintHulls` prints nothing.
void HullSet(uint32_t context, uint32_t* array, uint32_t* count, uint32_t* joints) {
  const uint32_t hull = U32(context, 20), given = U32(context, 24);
  *array = 0, *count = 0, *joints = 0;
  // A hull held by the context is a single record with no joint table, so `joints` stays 0.
  if (hull != 0 || given != 0) {
    *array = hull != 0 ? hull : given;
    *count = 1;
    return;
  }
  const uint32_t model = Follow(context, 128, kModelCollisionBytes);
  if (model == 0) return;
  *array = U32(model, 132);
  *count = U8(model, 72);
  *joints = U32(model, 136);
}

// Prints four rows of 16 bytes and leaves out the fourth value of each. The caller checks the
// range first, since unreadable memory would look like rows of zeros.
std::string Rows3(uint32_t at) {
  std::string out;
  for (int r = 0; r < 4; ++r) {
    out += Line(" (%.3f %.3f %.3f)", F32(at, 16 * r), F32(at, 16 * r + 4), F32(at, 16 * r + 8));
  }
  return out;
}

void PrintHulls(uint32_t context, uint32_t array, uint32_t count, uint32_t joints) {
  for (uint32_t h = 0; h < count && h < kMaxHulls; ++h) {
    // The sum is made in 64 bits so that it can't wrap: an array at 0xFFFFFFF0 puts hull 1 at
    // 0x100000010, which ends the loop instead of reading at 0x10.
    const uint64_t at64 = uint64_t(array) + 32ull * h;
    if (at64 > UINT32_MAX || !Has(uint32_t(at64), kHullBytes)) break;
    const uint32_t hull = uint32_t(at64);
    // The joint is a signed byte, so 0xFF prints as -1, the same value as for a hull without a
    // joint table.
    const int joint = joints != 0 ? int(int8_t(U8(joints, h))) : -1;
    const uint32_t vertices = U16(hull, 0), planes = U16(hull, 4), planes_offset = U16(hull, 10);
    const uint32_t data = U32(hull, 28);
    orvo::notice::Printf(
        "[probe]   hull %u @0x%08X joint %d: vertices %u edges %u planes %u planesOffset 0x%X surface %d "
        "blobSize %u blob 0x%08X\n",
        h, hull, joint, vertices, U16(hull, 2), planes, planes_offset, int(int16_t(U16(hull, 22))),
        U32(hull, 24), data);
    // Vertices start at the beginning of the blob, 16 bytes apart; the first one out of range ends
    // the list, but the planes are still tried.
    for (uint32_t i = 0; i < vertices && i < kMaxVertices; ++i) {
      const uint64_t v = uint64_t(data) + 16ull * i;
      if (v > UINT32_MAX || !Has(uint32_t(v), 16)) break;
      orvo::notice::Printf("[probe]     v%u (%.3f %.3f %.3f %.3f)\n", i, F32(uint32_t(v), 0),
                           F32(uint32_t(v), 4), F32(uint32_t(v), 8), F32(uint32_t(v), 12));
    }
    for (uint32_t i = 0; i < planes && i < kMaxPlanes; ++i) {
      // Planes lie in the same blob, starting `planes_offset` bytes in: with offset 0x80, plane 2
      // is at `data` + 0xA0.
      const uint64_t q = uint64_t(data) + planes_offset + 16ull * i;
      if (q > UINT32_MAX || !Has(uint32_t(q), 16)) break;
      orvo::notice::Printf("[probe]     plane%u (%.4f %.4f %.4f %.4f)\n", i, F32(uint32_t(q), 0),
                           F32(uint32_t(q), 4), F32(uint32_t(q), 8), F32(uint32_t(q), 12));
    }
  }
  (void)context;
}

// Prints two views of the pose: the matrices the context points to, then the transforms reached
// through the model node's animator. Either may be absent without affecting the other.
void PrintJoints(uint32_t context) {
  const int32_t matrices = S32(context, 136);
  const uint32_t base = U32(context, 132);
  // The count is signed, so a negative one gives no passes; the cast of the cap keeps the
  // comparison signed too.
  for (int32_t m = 0; m < matrices && m < int32_t(kMaxJointMatrices); ++m) {
    const uint64_t at = uint64_t(base) + 64ull * uint32_t(m);
    if (at > UINT32_MAX || !Has(uint32_t(at), 64)) break;
    orvo::notice::Printf("[probe]   jointMatrix %d rows%s\n", m, Rows3(uint32_t(at)).c_str());
  }
  const uint32_t model_node = Follow(context, 228, 48);
  const uint32_t animator = Follow(model_node, 36, 64);
  if (model_node == 0 || animator == 0) {
    // The raw words are read again here because `Follow` gave 0 for whichever hop failed, and the
    // stored addresses show where the chain broke.
    orvo::notice::Printf("[probe]   modelNode 0x%08X animator 0x%08X joints 0x%08X\n", U32(context, 228),
                         U32(U32(context, 228), 36), 0u);
    return;
  }
  const uint32_t list = U32(animator, 24);
  orvo::notice::Printf("[probe]   modelNode 0x%08X animator 0x%08X joints 0x%08X\n", model_node, animator, list);
  // The list's header is two words, the address of the entries and their count, and both must be
  // readable before the loop.
  if (!Has(list, 8)) return;
  const uint32_t entries = U32(list, 0), count = U32(list, 4);
  for (uint32_t j = 0; j < count && j < kMaxLiveJoints; ++j) {
    // An entry is the address of a transform, not the transform itself. An unreadable one prints
    // "none", so the joint numbers still match the list.
    const uint32_t transform = U32(entries, 4ull * j);
    if (Has(transform, 112)) {
      orvo::notice::Printf("[probe]   live joint %u transform rows%s\n", j, Rows3(transform).c_str());
    } else {
      orvo::notice::Printf("[probe]   live joint %u: none\n", j);
    }
  }
}

void DumpHullsOf(uint32_t context, const std::string& name, uint64_t boundary) {
  // These words are printed as stored, before anything is followed, so a bad pointer still shows
  // its value. The hull and given fields are the two that `HullSet` looks at first.
  orvo::notice::Printf(
      "[probe] @%llu hulls of '%s' inst 0x%08X flags 0x%05X: hull 0x%08X given 0x%08X sceneryCell 0x%08X "
      "cells 0x%08X cell %d leftOut 0x%08X hullMatrix 0x%08X bits 0x%08X ogi 0x%08X jointMatrices 0x%08X "
      "count %d surfaces 0x%08X\n",
      (unsigned long long)boundary, Shown(name).c_str(), context, U32(context, 4), U32(context, 20), U32(context, 24),
      U32(context, 28), U32(context, 32), S32(context, 36), U32(context, 40), U32(context, 44),
      U32(context, 48), U32(context, 128), U32(context, 132), S32(context, 136), U32(context, 144));
  orvo::notice::Printf(
      "[probe]   box (%.3f %.3f %.3f)-(%.3f %.3f %.3f) ownBox (%.3f %.3f %.3f)-(%.3f %.3f %.3f)\n",
      F32(context, 64), F32(context, 68), F32(context, 72), F32(context, 80), F32(context, 84),
      F32(context, 88), F32(context, 96), F32(context, 100), F32(context, 104), F32(context, 112),
      F32(context, 116), F32(context, 120));
  // Without a readable place the matrix and position lines are left out rather than printed as
  // zeros.
  if (const uint32_t place = Follow(context, 8, kPlaceBytes)) {
    for (uint32_t r = 0; r < 4; ++r) {
      orvo::notice::Printf("[probe]   place.matrix[%u] (%.4f %.4f %.4f %.4f)%s\n", r, F32(place, 16 * r),
                           F32(place, 16 * r + 4), F32(place, 16 * r + 8), F32(place, 16 * r + 12), "");
    }
    orvo::notice::Printf("[probe]   place.position (%.4f %.4f %.4f) bits 0x%08X\n", F32(place, 64),
                         F32(place, 68), F32(place, 72), U32(place, 96));
  }
  uint32_t array = 0, count = 0, joints = 0;
  // Has to run before the model line, which prints this count. For a context with its own hull
  // that line therefore says 1, whatever number the model stores.
  HullSet(context, &array, &count, &joints);
  if (const uint32_t model = Follow(context, 128, kModelCollisionBytes)) {
    orvo::notice::Printf(
        "[probe]   ogi 0x%08X id 0x%08X '%s' joints %u hulls %u hullJoints 0x%08X bounds (%.2f %.2f %.2f)-"
        "(%.2f %.2f %.2f)\n",
        model, U32(model, 4), Shown(RdString(model + 80)).c_str(), U8(model, 64), count, joints, F32(model, 32),
        F32(model, 36), F32(model, 40), F32(model, 48), F32(model, 52), F32(model, 56));
  }
  PrintHulls(context, array, count, joints);
  PrintJoints(context);
}

}  // namespace

// Prints the awake instances list by list, then the sleeping ones, and ends with a summary line of
// totals. It reads the character's state afresh, so it can be called at any time and prints
// nothing without a character.
void DumpInstances(uint64_t boundary) {
  State state;
  uint32_t lists = 0;
  if (!PlayerLists(&state, &lists)) return;
  orvo::notice::Printf("[probe] @%llu instances of %s:\n", (unsigned long long)boundary,
                       Shown(state.chunk_name).c_str());
  // An instance can be on the lists of several kinds; the set keeps it to one line.
  std::set<uint32_t> printed;
  for (const uint32_t kind : kPrintedKinds) {
    // List heads are consecutive words from +8: kind 0 at 8, kind 1 at 12, kind 8 at 40.
    uint32_t node = U32(lists, 8 + 4 * kind);
    for (uint32_t n = 0; n < kMaxNodes && Has(node, kNodeBytes); ++n) {
      const uint32_t context = Follow(node, 0, kContextBytes);
      if (context != 0 && printed.insert(context).second) PrintInstance(context, kind, node);
      node = U32(node, 16);
    }
  }
  uint32_t asleep = 0;
  // Sleeping instances have no list nodes: the head at +0 is a context, and contexts are chained
  // through their own word at +324.
  uint32_t context = U32(lists, 0);
  // `asleep` is both the bound and the total, so a looping chain stops at `kMaxNodes` and reports
  // that number.
  for (; asleep < kMaxNodes && Has(context, kContextBytes); ++asleep) {
    float p[3] = {};
    PlacePosition(context, p);
    orvo::notice::Printf(
        "[probe]   asleep 0x%08X '%s' at (%.1f %.1f %.1f) box (%.1f %.1f %.1f)-(%.1f %.1f %.1f) flags "
        "0x%05X nodes 0x%X\n",
        context, Shown(ContextName(context)).c_str(), p[0], p[1], p[2], F32(context, 64), F32(context, 68),
        F32(context, 72), F32(context, 80), F32(context, 84), F32(context, 88), U32(context, 4),
        U32(context, 212));
    context = U32(context, 324);
  }
  // The awake total counts distinct contexts of the printed kinds. The lengths after it count
  // nodes, so their sum can be higher.
  std::string line = Line("[probe]   %zu instances awake, %u asleep; list lengths by kind:", printed.size(), asleep);
  for (uint32_t kind = 0; kind < 24; ++kind) {
    uint32_t count = 0;
    // Covers all 24 kinds, including those not printed above. A list that loops shows the cap of
    // 5000.
    for (uint32_t node = U32(lists, 8 + 4 * kind); count < kMaxCounted && Has(node, kNodeBytes);
         node = U32(node, 16)) {
      ++count;
    }
    if (count != 0) line += Line(" k%u=%u", kind, count);
  }
  const uint32_t scenery = U32(state.chunk, 484);
  // The count is read only when the whole 20-byte record is readable; otherwise 0 is printed
  // beside the raw address.
  const uint32_t models = Has(scenery, 20) ? U16(scenery, 12) : 0;
  line += Line("; dynamicScenery 0x%08X models %u", scenery, models);
  orvo::notice::WriteWhole(line);
}

void DumpHulls(std::string_view name, uint64_t boundary) {
  State state;
  uint32_t lists = 0;
  const std::string pattern(name);
  bool any = false;
  // The "no awake instance" line means that a search took place; without a character or its lists
  // nothing is printed.
  if (PlayerLists(&state, &lists)) {
    ForEachNamedInstance([&](uint32_t context, const std::string& instance_name) {
      // A substring match, and every match is dumped, not just the first; an empty name selects
      // all named instances.
      if (instance_name.find(pattern) == std::string::npos) return;
      any = true;
      DumpHullsOf(context, instance_name, boundary);
    });
    if (!any) {
      orvo::notice::Printf("[probe] @%llu hulls: no awake instance named '%s'\n",
                           (unsigned long long)boundary, Shown(pattern).c_str());
    }
  }
}

void DumpTextureTable(uint64_t boundary) {
  const struct {
    uint32_t table;
    const char* word;
  } tables[] = {{guest::kTexturesTable, "texture"}, {guest::kMaterialsTables, "material"}};
  for (const auto& t : tables) {
    // Both tables have the same layout: the entries' address at +0 and a 16-bit count at +4. An
    // entry is 8 bytes, the item's address and then its id.
    const uint32_t count = U16(t.table, 4), entries = U32(t.table, 0);
    orvo::notice::Printf("[probe] @%llu %s table: %u entries\n", (unsigned long long)boundary, t.word, count);
    for (uint32_t i = 0; i < count && i < kMaxTableEntries; ++i) {
      const uint32_t resource = U32(entries, 8ull * i), id = U32(entries, 8ull * i + 4);
      const uint32_t word = U32(resource, 0);
      // The item's first word holds the reference count in its low 16 bits and the kept flag in
      // bit 17: 0x20003 prints refs 3, kept 1.
      orvo::notice::Printf("[probe]   %s id 0x%08X item 0x%08X refs %u kept %u\n", t.word, id, resource,
                           word & 0xFFFF, (word >> 17) & 1);
    }
  }
  const uint64_t size = GuestMemorySize();
  const uint8_t* memory = GuestMemory();
  uint32_t shaders = 0;
  // Shaders are found by scanning the heap for their tag in steps of 16 bytes, so a record is seen
  // only if it starts on such a step. The bound matters because `Load32` reads host memory
  // directly, without the guarded reads' checks.
  for (uint64_t at = guest::kHeapBase; memory != nullptr && at + 64 <= size; at += 16) {
    if (orvo::bytes::Load32(memory + at) != kShaderTag) continue;
    const uint32_t shader = uint32_t(at), texture_id = U32(shader, 16), resource = U32(shader, 20);
    // A shader with neither a texture id nor an item is skipped and not counted in the total.
    if (texture_id == 0 && resource == 0) continue;
    uint32_t material = 0;
    // The heap is scanned again for each textured shader, up to the first material that refers to
    // it, so the cost grows with the number of shaders. If no material does, the owner prints as
    // 0.
    for (uint64_t m = guest::kHeapBase; m + 80 <= size && material == 0; m += 16) {
      if (orvo::bytes::Load32(memory + m) != kMaterialTag) continue;
      // A material holds up to four shader addresses, at +16, +20, +24 and +28; the 80-byte bound
      // above keeps these reads inside memory.
      for (uint32_t slot = 16; slot <= 28; slot += 4) {
        if (orvo::bytes::Load32(memory + m + slot) == shader) material = uint32_t(m);
      }
    }
    orvo::notice::Printf(
        "[probe]   shader 0x%08X type %u texture id 0x%08X item 0x%08X (refs %u) owned by material 0x%08X "
        "(kind %u, bucket %u)\n",
        shader, U32(shader, 4), texture_id, resource, U16(resource, 0), material, U32(material, 4),
        U32(material, 8));
    ++shaders;
  }
  orvo::notice::Printf("[probe]   %u textured shaders\n", shaders);
}

}  // namespace qr::probe
