/*
 * Reads a camera record from a stream, with the two subtypes it owns, and tears it down again.
 * ReadMainCamera sets the defaults, checks that the fixed part is present, reads it, then builds
 * and reads the look subtype followed by the position subtype. A subtype is held as a guest
 * address word, 0 for none, and is called through its class table. Failures go through Refuse,
 * which deletes whatever was built, so a refused record owns nothing.
 */
#include "game/camera/main_camera.h"

#include "game/camera/camera_subtypes.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/object_builder.h"
#include "game/loading/stream.h"
#include "game/platform/say.h"

namespace {

// The word is zeroed after the delete, so destroying a record that was already refused deletes
// nothing twice.
void DeleteSubtype(u32* subtype) {
  if (*subtype != 0) {
    CallClassTableAt(GuestPointer<void>(*subtype), kSubtypeTableWord, kSubtypeDestroySlot, u32{3});
  }
  *subtype = 0;
}

// Items 1 to 14 of the record (115 bytes, checked by the caller) in stream order; the two type ids
// come back.
void ReadFixedPart(MainCamera* r, Stream* s, u32* look_id, u32* position_id) {
  // The stream is packed, without the record's padding, and the sizes must add up to
  // kMainCameraFixedBytes: 4+2+4+16+16+4+4+24+16+12+4+4+4+1 = 115. A read added or removed here
  // needs that constant changed too.
  StreamReadBytes(s, &r->camera_flags, 4, 1);
  StreamReadBytes(s, &r->camera_options, 2, 1);
  StreamReadFloat(s, &r->blend_seconds);
  StreamReadBytes(s, &r->offset_a, sizeof(Vector4), 1);
  StreamReadBytes(s, &r->offset_b, sizeof(Vector4), 1);
  StreamReadFloat(s, &r->group_reach);
  StreamReadFloat(s, &r->group_weight);
  for (u32& angle : r->angles) StreamReadUInt(s, &angle);
  for (f32& value : r->values) StreamReadFloat(s, &value);
  for (u32& angle : r->angles_2) StreamReadUInt(s, &angle);
  StreamReadFloat(s, &r->near_distance);
  StreamReadBytes(s, look_id, 4, 1);
  StreamReadBytes(s, position_id, 4, 1);
  StreamReadByte(s, &r->camera_group);
}

// One subtype of type `id` built and read into `*slot` (0 for kNoSubtypeId); false when no builder
// makes it, it has no stream record, or the stream cannot hold its record.
bool ReadSubtype(const ObjectBuilderList* builders, u32 id, Stream* s, u32* slot) {
  *slot = 0;
  // Tested before the builder list, so a record without subtypes can be read when there is no
  // list.
  if (id == kNoSubtypeId) return true;
  if (builders == nullptr || !SubtypeHasRecord(id)) return false;
  *slot = BuildObject(builders, id, kBuildCameraObject);
  if (*slot == 0) return false;
  // When the read fails the built object stays in the slot; the caller's Refuse deletes it.
  return CallClassTableAt(GuestPointer<void>(*slot), kSubtypeTableWord, kSubtypeReadSlot, s) != 0;
}

void Refuse(MainCamera* r, const char* what, u32 id) {
  DeleteSubtype(&r->look_subtype);
  DeleteSubtype(&r->position_subtype);
  SayLine()
      .Text("[quillrun] camera record: ")
      .Text(what)
      .Hex(id)
      .Text(" unknown or cut short; camera refused")
      .Say();
}

}  // namespace

MainCamera* ConstructMainCamera(MainCamera* camera) {
  camera->camera_flags = 16;
  camera->camera_options = 0;
  camera->look_subtype = 0;
  camera->position_subtype = 0;
  camera->blend_seconds = 1.0f;
  camera->camera_group = 0;
  return camera;
}

void DestroyMainCamera(MainCamera* camera, u32 flags) {
  DeleteSubtype(&camera->look_subtype);
  DeleteSubtype(&camera->position_subtype);
  if ((flags & 1u) != 0) MemoryDeallocate2_(camera);
}

bool ReadMainCamera(void* block, Stream* stream) {
  // The defaults come first because block may hold anything: Refuse would otherwise take leftover
  // words for subtypes to delete.
  auto* r = ConstructMainCamera(static_cast<MainCamera*>(block));
  const ObjectBuilderList* builders = GetObjectBuilderList();
  if (StreamBytesLeft(stream) < kMainCameraFixedBytes) {
    StreamSetEOF(stream);
    Refuse(r, "record of ", kMainCameraFixedBytes);
    return false;
  }
  u32 look_id = 0, position_id = 0;
  ReadFixedPart(r, stream, &look_id, &position_id);
  if (!ReadSubtype(builders, look_id, stream, &r->look_subtype)) {
    Refuse(r, "look subtype ", look_id);
    return false;
  }
  if (!ReadSubtype(builders, position_id, stream, &r->position_subtype)) {
    Refuse(r, "position subtype ", position_id);
    return false;
  }
  return true;
}

bool MainCameraNearerBlendIn(const MainCamera* camera, const s32* angle) {
  // The cast to 16 bits takes the short way round the circle: 100 against 65500 gives -65400,
  // which wraps to 136. Equal distances count as nearer to the second angle.
  const s32 first = static_cast<s16>(static_cast<u32>(*angle) - camera->angles[4]);
  const s32 second = static_cast<s16>(static_cast<u32>(*angle) - camera->angles_2[1]);
  return (first < 0 ? -first : first) >= (second < 0 ? -second : second);
}
