#include "game/instances/layout_trigger.h"

#include "game/camera/main_camera.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"

namespace {
constexpr u32 kTargetRoom = 10;
}  // namespace

LayoutTrigger* InitTrigger(LayoutTrigger* trigger) {
  memset(trigger, 0, sizeof(LayoutTrigger));
  trigger->targets.ids = GuestAddress(QR_ALLOCATE2(kTargetRoom * 2, "InitTrigger"));
  trigger->targets.capacity = trigger->targets.ids != 0 ? kTargetRoom : 0;
  trigger->targets.step = kTargetRoom;
  trigger->table = qr::guest::kTriggerRecordMethods;
  return trigger;
}

void ReadBaseTrigger(LayoutTrigger* trigger, Stream* stream) {
  StreamReadBytes(stream, &trigger->word, 4, 1);
  StreamReadInt(stream, reinterpret_cast<s32*>(&trigger->value));
  StreamReadFloat(stream, &trigger->seconds);
  StreamReadBytes(stream, &trigger->rotation, sizeof(Vector4), 1);
  StreamReadBytes(stream, &trigger->position, sizeof(Vector4), 1);
  StreamReadBytes(stream, &trigger->half_extents, sizeof(Vector4), 1);
  ReadIds(&trigger->targets, stream);
}

void ReadTrigger(LayoutTrigger* trigger, Stream* stream) {
  ReadBaseTrigger(trigger, stream);
  for (u16& message : trigger->messages) StreamReadShort(stream, &message);
}

void ReadCamera(LayoutTrigger* camera, Stream* stream) {
  ReadBaseTrigger(camera, stream);
  void* description = QR_ALLOCATE(kCameraDescriptionBytes, "ReadCamera");
  if (description == nullptr) return;
  // A record that cannot be read whole is refused: the camera then has none. The record is not
  // freed with the section (the trigger destructor frees only the ids and the trigger), as retail.
  if (!ReadMainCamera(description, stream)) {
    MemoryDeallocate2_(description);
    *CameraDescriptionWord(camera) = 0;
    return;
  }
  *CameraDescriptionWord(camera) = GuestAddress(description);
}

u32 GetCameraClassId(LayoutTrigger*) { return 0x1C00; }
