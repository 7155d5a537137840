// Mesh packets come from disc, mods and savestates: the strict reader, the flattening and the
// builder over what it accepts, and the model parts' walker of any DMA chain. The input's first
// word is the declared vertex total; the rest is the packet.
#include <cstring>
#include <string>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "hle/gfx/model_parts.h"
#include "tests/fixtures/mesh_packet.h"

namespace {

namespace mg = title::MeshGeometry;

void Sink(void*, const orvo::gs::VertexRec*, uint32_t, bool) {}

}  // namespace

std::vector<std::string> QrFuzzSeeds() {
  qr::fixtures::MeshStripSpec s = qr::fixtures::SimpleStrip(5);
  s.normals = s.colours = true;
  const auto packet = qr::fixtures::MeshPacket({s, qr::fixtures::SimpleStrip(3)});
  std::string seed(4, '\0');
  seed[0] = 8;
  seed.append(packet.begin(), packet.end());
  return {seed};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t declared;
  std::memcpy(&declared, data, 4);
  const uint8_t* packet = data + 4;
  const size_t bytes = size - 4;
  for (mg::Layout layout : {mg::Layout::Plain, mg::Layout::Extended}) {
    mg::Mesh mesh;
    if (mg::Decode(packet, bytes, declared, mesh, layout) != mg::Result::Ok) continue;
    mg::Prepared prepared;
    if (mg::Prepare(mesh, prepared) != mg::Result::Ok) continue;
    mg::View view;
    for (int i = 0; i < 4; ++i) view.screen[i][i] = view.clip[i][i] = view.clip_scale[i] = 1.0f;
    view.clipped = 1;
    (void)mg::BuildPrepared(prepared, view, orvo::gs::MakeBuildTemplate(0, 0), nullptr, Sink,
                            nullptr);
  }
  qr::gfx::Part part;
  std::string reason;
  if (qr::gfx::DecodePacket(packet, int32_t(bytes > 0x7FFFFFF0 ? 0x7FFFFFF0 : bytes), part,
                            &reason)) {
    (void)mg::Prepare(part.strips, part.prepared);
  }
  return 0;
}
