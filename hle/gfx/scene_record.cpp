// The scene record and the graphics log switch (see scene.h).
#include "hle/gfx/scene.h"

#include "hle/gfx/frame_front.h"

namespace qr::gfx {

Scene& TheScene() {
  static Scene scene;
  return scene;
}

std::atomic<uint64_t>& DeferredTriangles() {
  static std::atomic<uint64_t> triangles{0};
  return triangles;
}

bool LogEnabled() { return FrontSwitches().log; }

}  // namespace qr::gfx
