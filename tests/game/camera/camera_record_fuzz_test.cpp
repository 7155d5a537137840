// The fuzz entry of the camera record reader (tests/fuzz/camera_record_module_fuzz.cpp feeds it):
// the input is a camera of an instance section as the section's item holds it (the trigger base,
// its targets, the camera record and its subtypes' records), read as the section reads it. A kept
// record is then asked where each subtype puts the camera, and the camera and its record are
// destroyed. Outside a fuzz run nothing is read.
#include "game/camera/camera_subtypes.h"
#include "game/camera/main_camera.h"
#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/instances/layout_trigger.h"
#include "game/testkit/fuzz_input.h"

QT_TEST(ReaderFuzz, CameraRecord) {
  if (!RegisterCameraSubtypeBuilder()) return;
  BinaryReader* reader = qt::FuzzInputReader();
  if (reader == nullptr) return;
  auto* camera = static_cast<LayoutTrigger*>(MemoryAllocate(sizeof(LayoutTrigger)));
  if (camera == nullptr) return;
  InitTrigger(camera);
  ReadCamera(camera, AsStream(reader));
  auto* record = GuestPointer<MainCamera>(*CameraDescriptionWord(camera));
  if (record != nullptr) {
    // The camera's target: its subject at +64.
    alignas(16) u8 target[128] = {};
    const Vector4 reference = {1.0f, 2.0f, 3.0f, 1.0f};
    __builtin_memcpy(target + 64, &reference, sizeof reference);
    const u32 subtypes[2] = {record->look_subtype, record->position_subtype};
    for (const u32 subtype : subtypes) {
      if (subtype == 0) continue;
      Vector4 out;
      CallClassTableAt(GuestPointer<void>(subtype), kSubtypeTableWord, kSubtypeAtSlot, &reference,
                       static_cast<const void*>(target), &out);
    }
    DestroyMainCamera(record, 3);
  }
  DestroyTriggerRecord(camera, 3);
}
