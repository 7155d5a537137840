// Stand-ins of the renderer front's scene record and log switch (see scene.h).
#include "hle/gfx/scene.h"

namespace qr::gfx {

Scene& TheScene() {
  static Scene scene;
  return scene;
}

std::atomic<uint64_t>& DeferredTriangles() {
  static std::atomic<uint64_t> triangles{0};
  return triangles;
}

bool LogEnabled() { return false; }

}  // namespace qr::gfx
