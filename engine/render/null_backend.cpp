/*
 * Answers from a table of surface descriptions and from the arguments alone, without touching a
 * pixel. CreateSurface fills the table, and DescribeSurface and Present look ids up in it, while
 * Draw goes by the vertex count and ignores its target.
 */
#include "engine/render/null_backend.h"

#include <cstdint>

namespace orvo::render {

namespace {

bool Fail(std::string* error, const char* line) {
  if (error != nullptr) *error = line;
  return false;
}

}  // namespace

BackendCaps NullBackend::QueryCaps() const {
  BackendCaps caps;
  caps.max_texture_side = 16384;
  caps.flags[0] = 0, caps.flags[1] = 1, caps.flags[2] = 1, caps.flags[3] = 0;
  return caps;
}

SurfaceId NullBackend::CreateSurface(const SurfaceDesc& desc) {
  if (desc.width == 0 || desc.height == 0) return 0;
  SurfaceDesc kept = desc;
  if (kept.scale == 0) kept.scale = 1;
  // Taken after the size check, so a refused description uses up no id.
  const SurfaceId id = next_surface_++;
  surfaces_[id] = kept;
  return id;
}

// An unknown id gives width 0, which no stored surface can have.
SurfaceDesc NullBackend::DescribeSurface(SurfaceId id) const {
  const auto it = surfaces_.find(id);
  return it == surfaces_.end() ? SurfaceDesc{} : it->second;
}

DrawOutcome NullBackend::Draw(const DrawIr& ir, const TextureSource&, const DrawParams&) {
  DrawOutcome out;
  // Fewer than three vertices make no triangle. From three on, only the two flags are set; boxes
  // and rectangles stay zero.
  if (ir.vertices.size() < 3) return out;
  out.drawn = 1;
  out.converted = 1;
  return out;
}

// The GL device's refusals, so a presentation that fails there fails here with the same line.
bool NullBackend::Present(const ScanoutDesc& d, std::string* error) {
  // Tested before the empty source, so a bad filter fails even when nothing would be shown.
  if (d.filter >= 3) return Fail(error, "Graphics presentation filter is unsupported");
  if (d.source == 0) return true;
  const auto it = surfaces_.find(d.source);
  if (it == surfaces_.end() || it->second.format == kSurfaceDepth24S8 ||
      it->second.width > uint32_t(INT32_MAX))
    return Fail(error, "Graphics presentation source is unavailable");
  // Filled by the crop check and then dropped; only its verdict counts here.
  float uv[4];
  if (!ScanoutCropUv(d, it->second.width, it->second.height, uv))
    return Fail(error, "Graphics presentation crop exceeds its source");
  return true;
}

}  // namespace orvo::render
