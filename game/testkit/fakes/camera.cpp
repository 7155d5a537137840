// Recording fakes of the camera subsystem's services.
#include "game/camera/main_camera.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
#include "game/testkit/qtest.h"

// The description as its contract gives it: constructed (cleared), then its 144 bytes read raw from
// the stream, as many as it still holds.
void ReadMainCamera(void* block, Stream* stream) {
  qt::NeighbourCall("ReadMainCamera", 0, block, stream);
  memset(block, 0, 144);
  const u32 left = StreamBytesLeft(stream);
  StreamReadBytes(stream, block, left < 144 ? left : 144, 1);
}
