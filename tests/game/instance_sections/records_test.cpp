// The records of an instance section read from their item bytes: templates (name lengths, the
// 0xFFFF-filled id list, an empty list), object instances (id arrays of count 0, short items), paths
// (no points, fewer values than points, counts past the item), triggers and cameras, collision
// surfaces (the two 1.0 values, the id order), positions and the section iterators.
#include "game/agents/position_record.h"
#include "game/camera/main_camera.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/guest_map.h"
#include "game/instances/instance_template.h"
#include "game/instances/layout_instance_reader.h"
#include "game/instances/layout_path.h"
#include "game/instances/layout_trigger.h"
#include "game/loading/binary_reader.h"
#include "game/objects/instance_section.h"
#include "game/objects/section_iterators.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_surface.h"
#include "tests/fixtures/instance_section_writer.h"

namespace {

using qr::fixtures::InstanceRecordWriter;
using qr::fixtures::Vec4;

// One buffer serves the whole file. What a test wrote is lost at the next call of Bytes(), so a
// record has to be read before another is written.
InstanceRecordWriter g_bytes;

// Empties the shared writer and returns it, so that calls can be chained from the first byte of a
// record.
InstanceRecordWriter& Bytes() {
  g_bytes.Clear();
  return g_bytes;
}

// Runs `read` over the first `size` bytes written (all of them by default).
template <typename Read>
void ReadFrom(Read read, u32 size = 0xFFFFFFFFu) {
  // A size beyond what was written is clamped to the written bytes, so the default of 0xFFFFFFFF
  // means the whole record and a smaller one cuts it short. The reader is a local, hence the 2 at
  // its end where heap objects in these tests get 3.
  BinaryReader reader;
  CreateBinReader(&reader, g_bytes.data(), size < g_bytes.size() ? size : g_bytes.size(), 0, 1);
  read(AsStream(&reader));
  DeleteBinaryReader(&reader, 2);
}

// Use it only on an array that has storage; an empty one holds address 0.
const u16* Ids(const IdArray& a) { return GuestPointer<const u16>(a.ids); }

}  // namespace

// Each template is written with its ids between two pairs of bytes, so a wrong length for the name
// or the id list would also show up as wrong values in the fields that follow.
QT_TEST(InstanceRecords, TemplatesKeepTheirBytesNameAndPresetIds) {
  const u16 ids[] = {4, 9};
  const struct {
    const char* label;
    s32 name_length;  // as written; the text has max(0, length) bytes
    u32 id_count;
    u32 capacity;
    s32 read_length;
    bool id_storage;
  } cases[] = {
      {"a name and two ids in room for 6", 5, 2, 6, 5, true},
      {"an empty name", 0, 2, 2, 0, true},
      {"a negative length", -3, 1, 4, 0, true},
      {"an empty id list leaves no storage", 3, 0, 10, 3, false},
  };
  for (const auto& c : cases) {
    InstanceRecordWriter& w = Bytes();
    // -3 goes out as 0xFFFFFFFD, so the reader has to treat the length as signed.
    w.U32(static_cast<u32>(c.name_length));
    // No text follows a length of 0 or less, so the object id starts right behind the length. A
    // length of 3 writes "cra", without a terminator.
    if (c.name_length > 0) w.Bytes("crate", static_cast<u32>(c.name_length));
    // The bytes 3 and 4 come before the ids and land in byte_c and byte_d; the bytes 1 and 2 come
    // after them and land in byte_a and byte_b.
    w.U16(0x8012).U8(3).U8(4).IdArray(c.id_count, ids, c.capacity).TemplateBytes(1, 2);
    const u32 ints[] = {77};
    w.Properties(0x10, 0, nullptr, 0, nullptr, 1, ints);
    auto* t = static_cast<InstanceTemplate*>(MemoryAllocate(sizeof(InstanceTemplate)));
    ReadFrom([t](Stream* s) { ReadInstanceTemplate(t, s); });
    QT_EXPECT_EQ(t->name.length, c.read_length);
    QT_EXPECT_EQ(t->name.text != 0, c.read_length > 0);
    QT_EXPECT_EQ(t->object_id, 0x8012u);
    QT_EXPECT_EQ(t->byte_c, 3u);
    QT_EXPECT_EQ(t->byte_d, 4u);
    QT_EXPECT_EQ(t->byte_a, 1u);
    QT_EXPECT_EQ(t->byte_b, 2u);
    QT_EXPECT_EQ(t->ids.count, static_cast<s32>(c.id_count));
    QT_EXPECT_EQ(t->ids.ids != 0, c.id_storage);
    if (c.id_storage) {
      QT_EXPECT_EQ(Ids(t->ids)[0], 4u);
      // With one id in room for 4, slot 1 was not in the file and shows the 0xFFFF fill.
      QT_EXPECT_EQ(Ids(t->ids)[1], c.id_count > 1 ? 9u : 0xFFFFu);
      // Looks at the last slot of the room: with 2 ids in room for 6, slot 5 is 0xFFFF; with 2 in
      // room for 2, slot 1 is the id 9.
      QT_EXPECT_EQ(Ids(t->ids)[c.capacity - 1], c.capacity > c.id_count ? 0xFFFFu : ids[c.capacity - 1]);
      // The header before the ids holds their room.
      QT_EXPECT_EQ(*GuestPointer<u32>(t->ids.ids - 16), c.capacity);
    }
    QT_EXPECT_EQ(t->properties.instance_flags, 0x10u);
    QT_EXPECT_EQ(GetIntegerPropAtIndex(&t->properties, 0), 77);
    QT_EXPECT_EQ(t->properties.table, qr::guest::kInstancePropsListMethods);
    DestroyInstanceTemplate(t);
  }
}

// Reads the same bytes twice, whole and cut, to show that a short item keeps what was read before
// the cut and defaults for the rest.
QT_TEST(InstanceRecords, ObjectInstancesReadEveryFieldAndOwnTheirList) {
  const u16 links[] = {2, 0};
  const u16 keys[] = {7};
  InstanceRecordWriter& w = Bytes();
  // The key array declares room for 4 but carries one id, and the third array carries none, so the
  // reader has to step by the count and not by the room.
  w.Instance(Vec4{1, 2, 3, 1}, 0x4000, -0x2000, 0x10000).IdArray(2, links).IdArray(1, keys, 4).IdArray(0);
  w.Ids3(0x0012, 0x0105, 0x0003);
  const f32 floats[] = {2.5f};
  w.Properties(0x11, 0, nullptr, 1, floats, 0, nullptr);
  const u32 full = w.size();
  const struct {
    const char* label;
    // The cut item has 70 bytes: 16 of position, 12 of rotation, then three array headers of 12
    // with 4, 2 and 0 bytes of ids. It ends exactly where the object id would start.
    u32 size;
    u16 object_id;
    bool properties;
  } cases[] = {
      {"the whole item", full, 0x0012, true},
      {"cut before the ids: they stay 0xFFFF", 16 + 12 + (12 + 4) + (12 + 2) + 12, 0xFFFF, false},
  };
  for (const auto& c : cases) {
    auto* r = static_cast<LayoutInstance*>(MemoryAllocate(sizeof(LayoutInstance)));
    ReadFrom([r](Stream* s) { InitInstance(r, s); }, c.size);
    QT_EXPECT_BITS(r->position.y, 0x40000000u);
    QT_EXPECT_EQ(r->rotation[0], 0x4000);
    QT_EXPECT_EQ(r->rotation[1], -0x2000);
    QT_EXPECT_EQ(r->rotation[2], 0x10000);
    QT_EXPECT_EQ(r->link_ids.count, 2);
    QT_EXPECT_EQ(Ids(r->link_ids)[0], 2u);
    QT_EXPECT_EQ(r->key_ids.count, 1);
    // The declared room is kept even though a single id was in the file.
    QT_EXPECT_EQ(r->key_ids.capacity, 4);
    // An id array of count 0 keeps no storage but its numbers.
    QT_EXPECT_EQ(r->sub_path_ids.ids, 0u);
    QT_EXPECT_EQ(r->sub_path_ids.count, 0);
    QT_EXPECT_EQ(r->object_id, c.object_id);
    if (c.properties) {
      QT_EXPECT_EQ(r->slot_id, 0x0105u);
      QT_EXPECT_EQ(r->starter_override, 3u);
      QT_ASSERT_TRUE(r->properties != nullptr);
      // Marks the property list as the record's own, as it was made while reading and not handed
      // in.
      QT_EXPECT_EQ(r->owns_properties, 1u);
      QT_EXPECT_EQ(r->properties->instance_flags, 0x11u);
      QT_EXPECT_BITS(GetListFloatPropAtIndex(r->properties, 0), 0x40200000u);
    } else {
      // The object id and the slot id both keep 0xFFFF, so a cut item does not seem to name object
      // 0.
      QT_EXPECT_EQ(r->slot_id, 0xFFFFu);
    }
    DestroyLayoutInstance(r, 3);
  }
}

QT_TEST(InstanceRecords, PathsGiveEveryPointItsTwoValues) {
  const Vec4 points[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
  const f32 first[] = {0.5f, 1.5f, 2.5f};
  const f32 second[] = {9.0f, 8.0f, 7.0f};
  const struct {
    const char* label;
    u32 points;
    u32 values;
    // The cut case keeps 20 bytes, the count and one point, while the count says 3. The points are
    // then dropped as a whole, not read as far as they go.
    u32 cut;  // bytes kept of the item, 0 for all
    u32 read_points;
    bool values_block;
  } cases[] = {
      {"three points, three values", 3, 3, 0, 3, true},
      {"no points: N still read", 0, 2, 0, 0, true},
      {"no points, no values", 0, 0, 0, 0, false},
      {"fewer values than points: room for every point", 3, 1, 0, 3, true},
      {"a point count past the item reads nothing more", 3, 3, 4 + 16, 0, false},
  };
  for (const auto& c : cases) {
    Bytes().Path(c.points, points, c.values, first, second);
    auto* path = InitLayoutPath(static_cast<LayoutPath*>(MemoryAllocate(sizeof(LayoutPath))));
    // A cut of 0 stands for no cut and is turned into the size that ReadFrom clamps to the full
    // record.
    ReadFrom([path](Stream* s) { ReadPath(path, s); }, c.cut != 0 ? c.cut : 0xFFFFFFFFu);
    QT_EXPECT_EQ(path->table, qr::guest::kLayoutPathMethods);
    QT_EXPECT_EQ(path->segment, -1);
    QT_EXPECT_EQ(path->reserved, 0u);
    QT_EXPECT_EQ(path->point_count, c.read_points);
    QT_EXPECT_EQ(path->points != 0, c.read_points != 0);
    QT_EXPECT_EQ(path->first_values != 0, c.values_block);
    if (c.read_points == 3) QT_EXPECT_BITS(GuestPointer<Vector4>(path->points)[2].x, 0x40000000u);
    if (c.values_block) {
      // Both value arrays get the larger of the two counts. With 3 points and 1 value the room is
      // 3, so a lookup by point index stays inside the block, and entries 1 and 2 are the ones the
      // file did not fill.
      const u32 room = c.points > c.values ? c.points : c.values;
      // The two arrays share one block, the second starting 4 bytes per entry after the first: 12
      // bytes for a room of 3. Only the first address is the start of an allocation.
      QT_EXPECT_EQ(path->second_values, path->first_values + 4 * room);
      QT_EXPECT_BITS(GuestPointer<f32>(path->first_values)[0], 0x3F000000u);
      // 0x41100000 is 9.0, the first entry of `second`, so the two arrays were not swapped.
      QT_EXPECT_BITS(GuestPointer<f32>(path->second_values)[0], 0x41100000u);
      // A value the file does not carry reads 0.
      if (c.values < c.points) QT_EXPECT_BITS(GuestPointer<f32>(path->second_values)[c.points - 1], 0u);
    }
    CallClassTableAt(path, LayoutPath::kTableWord, kDestructorSlot, u32{3});
  }
}

// Found by fuzzing the resource file: a path of no points whose value count runs past its record
// keeps nothing and says the path's line (it asked the heap for 0 bytes and said the heap was full).
QT_TEST(InstanceRecords, APathOfNoPointsWhoseValuesRunPastItsRecordSaysSo) {
  const f32 values[] = {0.5f, 1.5f, 2.5f};
  Bytes().Path(0, nullptr, 3, values, values);
  auto* path = InitLayoutPath(static_cast<LayoutPath*>(MemoryAllocate(sizeof(LayoutPath))));
  // The count before the read is also the index of the next call, which is how the printed line is
  // fetched below.
  const u32 lines = qt::Calls("orve_system_kputs");
  // 12 bytes hold the point count of 0, the value count of 3 and a single value, so the declared
  // values do not fit.
  ReadFrom([path](Stream* s) { ReadPath(path, s); }, 4 + 4 + 4);
  QT_EXPECT_EQ(path->point_count, 0u);
  QT_EXPECT_EQ(path->first_values, 0u);
  QT_ASSERT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
  const char* line = GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", lines, 0)));
  QT_EXPECT_EQ(strcmp(line, "[quillrun] path record: a count runs past its record; the rest is not read\n"), 0);
  CallClassTableAt(path, LayoutPath::kTableWord, kDestructorSlot, u32{3});
}

// A trigger and a camera start with the same base fields; after the target ids a trigger carries
// four messages and a camera its description.
QT_TEST(InstanceRecords, TriggersAndCamerasReadTheirBaseAndTail) {
  const u16 targets[] = {1, 0};
  InstanceRecordWriter& w = Bytes();
  w.TriggerBase(0x00000902u, 7, 1.5f, Vec4{0, 0, 0, 1}, Vec4{4, 5, 6, 1}, Vec4{1, 2, 2, 0}).IdArray(2, targets);
  w.Messages(11, 12, 13, 14);
  auto* trigger = InitTrigger(static_cast<LayoutTrigger*>(MemoryAllocate(sizeof(LayoutTrigger))));
  QT_EXPECT_EQ(trigger->table, qr::guest::kTriggerRecordMethods);
  // The room for 10 targets exists before anything is read, so a fresh record already owns id
  // storage.
  QT_EXPECT_EQ(trigger->targets.capacity, 10);
  ReadFrom([trigger](Stream* s) { ReadTrigger(trigger, s); });
  QT_EXPECT_EQ(trigger->word, 0x902u);
  QT_EXPECT_EQ(trigger->value, 7u);
  QT_EXPECT_BITS(trigger->seconds, 0x3FC00000u);
  // 6.0, from the second vector written. The order in the file is rotation, position, half
  // extents, and mixing up the last two would show here or in the next check.
  QT_EXPECT_BITS(trigger->position.z, 0x40C00000u);
  QT_EXPECT_BITS(trigger->half_extents.y, 0x40000000u);
  QT_EXPECT_EQ(trigger->targets.count, 2);
  QT_EXPECT_EQ(Ids(trigger->targets)[0], 1u);
  QT_EXPECT_EQ(trigger->messages[0], 11u);
  QT_EXPECT_EQ(trigger->messages[3], 14u);
  DestroyTriggerRecord(trigger, 3);

  // Clears the buffer the trigger came from, which is fine because that record has been read and
  // destroyed. `c` and `w` name the same writer.
  InstanceRecordWriter& c = Bytes();
  c.TriggerBase(0x3u, 0, 0.0f, Vec4{0, 0, 0, 1}, Vec4{0, 0, 0, 1}, Vec4{1, 1, 1, 0}).IdArray(0).CameraDescription(5);
  auto* camera = InitTrigger(static_cast<LayoutTrigger*>(MemoryAllocate(sizeof(LayoutTrigger))));
  ReadFrom([camera](Stream* s) { ReadCamera(camera, s); });
  // The description is a separate block whose guest address sits in a word of the trigger; 0 would
  // mean none was made, so it is checked before it is followed.
  const u32 description = *CameraDescriptionWord(camera);
  QT_ASSERT_NE(description, 0u);
  // The written 5 is seen both as the block's first byte and as camera_group, which ties the raw
  // bytes to the field.
  QT_EXPECT_EQ(GuestPointer<u8>(description)[0], 5u);
  QT_EXPECT_EQ(GuestPointer<MainCamera>(description)->camera_group, 5u);
  QT_EXPECT_EQ(GuestPointer<MainCamera>(description)->look_subtype, 0u);
  QT_EXPECT_EQ(GetCameraClassId(camera), 0x1C00u);
}

QT_TEST(InstanceRecords, SurfacesTakeTheirIdsInDiscOrderAndKeepTheTwoOnes) {
  // Surface short; sounds 1, 2; particles 0, 4; sounds 0, 4; particle 1 and 2; sounds 3, 5.
  const u16 ids[10] = {0x60, 0x101, 0x102, 0x200, 0x204, 0x100, 0x104, 0x212, 0x103, 0x105};
  // Five physical values are written but seven are kept; the reader supplies the other two itself.
  const f32 levels[5] = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f};
  const f32 physical[5] = {2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
  Bytes().Surface(0x000FF040u, ids, levels, physical, Vec4{1, 0, 2, 1}, 0x30);
  InstanceSectionData data;
  InitInstanceSectionData(&data, 0, 0, 0, nullptr);
  // Built by hand with a table word of 0, which works because LoadCollisionSurface is called
  // directly and not through the class table.
  InstanceRecordReader reader{{0}, &data, &data.lists[kSectionSurfaces], 1};
  ConstructCollisionModule();  // the table as start-up leaves it
  LoadCollisionSurface(&reader, GuestAddress(g_bytes.data()), g_bytes.size(), nullptr);
  QT_ASSERT_EQ(qr::guest::StoredCollisionSurfaces(), 1);
  const auto* s = reinterpret_cast<const CollisionSurface*>(qr::guest::CollisionSurfaces());
  QT_EXPECT_EQ(s->flags, 0x000FF040u);
  QT_EXPECT_EQ(s->id, -1);
  QT_EXPECT_EQ(s->kind, 0x60u);
  // The same ids in the order they have in memory: sounds 0, 4, 5, then 1, 2, 3, then the
  // particles. The disc's first sound, 0x101, therefore ends up at index 3.
  const u16 by_offset[] = {0x100, 0x104, 0x105, 0x101, 0x102, 0x103, 0x200, 0x204, 0x212};
  // Walks nine ids from the first sound group on, across the second group and the particles, so
  // the three arrays must stay next to each other in CollisionSurface.
  const u16* at_98 = &s->sounds_0_4_5[0];
  for (u32 i = 0; i < 9; ++i) QT_EXPECT_EQ(at_98[i], by_offset[i]);
  QT_EXPECT_BITS(s->levels[0], 0x3E800000u);
  QT_EXPECT_BITS(s->levels[4], 0x3FA00000u);
  // As floats these are 2, 3, 4, 1, 1, 5, 6. The two ones sit at indices 3 and 4, so the fourth
  // value from the file, 5.0, lands at index 5.
  const u32 physical_bits[] = {0x40000000u, 0x40400000u, 0x40800000u, 0x3F800000u, 0x3F800000u, 0x40A00000u,
                               0x40C00000u};
  for (u32 i = 0; i < 7; ++i) QT_EXPECT_EQ(__builtin_bit_cast(u32, s->physical[i]), physical_bits[i]);
  QT_EXPECT_BITS(s->vector.z, 0x40000000u);
  QT_EXPECT_EQ(s->damage[0], 0x30u);
  QT_EXPECT_EQ(s->damage[20], 0x44u);  // the message's flag byte; the table takes no more of it
  QT_EXPECT_EQ(s->damage[31], 0u);
  // The section keeps its own record; the table holds a copy.
  QT_ASSERT_TRUE(data.lists[kSectionSurfaces] != nullptr);
  // Different addresses mean that releasing the section's list frees its own record and not the
  // entry in the table.
  QT_EXPECT_NE(GuestPointer<u32>(data.lists[kSectionSurfaces]->array)[0], GuestAddress(s));
  ReleaseInstanceSectionRecords(&data);
  QT_EXPECT_TRUE(data.lists[kSectionSurfaces] == nullptr);
}

// The item has 6 bytes, the flags and the kind. The same short record is then loaded again against
// a full table.
QT_TEST(InstanceRecords, AShortSurfaceKeepsNoneForItsIdsAndAFullTableTakesNoMore) {
  Bytes().U32(0x40u).U16(0x61);
  InstanceSectionData data;
  InitInstanceSectionData(&data, 0, 0, 0, nullptr);
  InstanceRecordReader reader{{0}, &data, &data.lists[kSectionSurfaces], 1};
  // Resets the count so that the next surface goes to entry 0, which is where `s` looks.
  qr::guest::StoredCollisionSurfaces() = 0;
  LoadCollisionSurface(&reader, GuestAddress(g_bytes.data()), g_bytes.size(), nullptr);
  const auto* s = reinterpret_cast<const CollisionSurface*>(qr::guest::CollisionSurfaces());
  QT_EXPECT_EQ(s->kind, 0x61u);
  QT_EXPECT_EQ(s->sounds_1_2_3[0], 0xFFFFu);
  QT_EXPECT_EQ(s->particles[2], 0xFFFFu);
  // 1.0 does not come from the file, so it is there even though the item ended long before.
  QT_EXPECT_BITS(s->physical[3], 0x3F800000u);
  // Only the count is set to the limit, with no need to fill the entries; the next load must
  // neither raise it nor write behind the table.
  qr::guest::StoredCollisionSurfaces() = kMostCollisionSurfaces;
  LoadCollisionSurface(&reader, GuestAddress(g_bytes.data()), g_bytes.size(), nullptr);
  QT_EXPECT_EQ(qr::guest::StoredCollisionSurfaces(), static_cast<s32>(kMostCollisionSurfaces));
  // The section still keeps a record for the surface the table refused, so the list and the table
  // can differ in length.
  QT_EXPECT_EQ(data.lists[kSectionSurfaces]->count, 2u);
  ReleaseInstanceSectionRecords(&data);
}

QT_TEST(InstanceRecords, PositionsAreSixteenRawBytes) {
  Bytes().Position(Vec4{1, 2, 3, 4}).U32(0xDDDDDDDDu);
  // Filled with 9 so that a component the reader leaves alone can be told from one it set to 0.
  Vector4 p{9, 9, 9, 9};
  // 12 of the 16 bytes are offered, enough for x, y and z.
  ReadFrom([&p](Stream* s) { ReadPositionRecord(&p, s); }, 12);
  QT_EXPECT_BITS(p.z, 0x40400000u);
  QT_EXPECT_BITS(p.w, 0x41100000u);  // past the item: left as it was
}

// Runs the same walk over each class in kSectionIteratorClasses. The entries differ in width, and
// some classes lack certain functions, so a null pointer there is skipped and not called.
QT_TEST(SectionIterators, EachClassWalksItsEntriesByItsWidth) {
  u8 entries[48];
  PointerArray array{GuestAddress(entries), 3};
  for (const SectionIteratorClass& c : kSectionIteratorClasses) {
    // Starts at index 5, past the three entries, and without a method table, so that `first` is
    // seen to reset the index and `destroy` to write the table.
    ArrayIterator it{0, GuestAddress(&array), 5};
    c.first(&it);
    QT_EXPECT_EQ(it.index, 0);
    QT_EXPECT_EQ(c.at_end(&it), 0u);
    c.next(&it);
    // One step moves by the class's width in bytes: for a width of 16, entry 1 is at the start
    // plus 16.
    QT_EXPECT_EQ(GuestAddress(c.current(&it)), GuestAddress(entries) + c.width);
    if (c.current_again != nullptr) QT_EXPECT_EQ(c.current_again(&it), c.current(&it));
    // Two more steps take the index from 1 to 3, the count of the array, which is the end.
    c.next(&it);
    c.next(&it);
    QT_EXPECT_EQ(c.at_end(&it), 1u);
    if (c.previous != nullptr) {
      c.last(&it);
      QT_EXPECT_EQ(it.index, 2);
      // Stepping back from index 0 gives -1, which also counts as the end, so a backward loop can
      // use the same test as a forward one.
      c.first(&it);
      c.previous(&it);
      QT_EXPECT_EQ(c.at_end(&it), 1u);  // below 0
      PointerArray empty{GuestAddress(entries), 0};
      ArrayIterator e{0, GuestAddress(&empty), 0};
      // On an empty array the last index is count - 1 = -1, already at the end, so a backward loop
      // does not run at all.
      c.last(&e);
      QT_EXPECT_EQ(e.index, -1);
      QT_EXPECT_EQ(c.at_end(&e), 1u);
    }
    if (c.assign != nullptr) {
      ArrayIterator copy{c.table, 0, 0};
      // Array and index are taken over from `it`, but not its method word, which is still 0 at
      // this point.
      QT_EXPECT_EQ(c.assign(&copy, &it), &copy);
      QT_EXPECT_EQ(copy.array, it.array);
      QT_EXPECT_EQ(copy.index, it.index);
      QT_EXPECT_EQ(copy.methods, c.table);
    }
    c.destroy(&it, 2);
    QT_EXPECT_EQ(it.methods, c.table);
    // The lookup returns the address of the entry in the class array itself, not of a copy.
    QT_EXPECT_EQ(FindSectionIteratorClass(c.table), &c);
  }
  QT_EXPECT_TRUE(FindSectionIteratorClass(qr::guest::kScriptArrayIteratorMethods) == nullptr);
}
