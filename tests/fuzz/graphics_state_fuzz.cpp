// Graphics savestate payloads ("QRGX") come from state files: the reader and checker, and the
// whole restore over a recording draw device (textures decoded and made, model and skin sources
// replayed, screen models, the frame state). A payload that restores must save again as one the reader
// accepts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/state_section.h"
#include "tests/fixtures/mesh_packet.h"
#include "tests/fixtures/skin_packet.h"
#include "tests/fixtures/texture_chain.h"

namespace {

void U32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}
void U64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(char(v >> (8 * i)));
}
template <typename Bytes>
void List(std::string& s, const Bytes& b) {
  U32(s, uint32_t(b.size()));
  s.append(b.begin(), b.end());
}

orve_draw* Device() {
  static orve_draw* device = [] {
    orve_draw_config config{};
    config.frame_width = 512;
    config.frame_height = 448;
    config.headless = 1;
    orve_draw* d = orve_draw_create(&config);
    qr::gfx::Front().summary_registered = true;  // no exit summary
    qr::gfx::testing::SetDevice(d);
    return d;
  }();
  return device;
}

}  // namespace

std::vector<std::string> QrFuzzSeeds() {
  const qr::fixtures::TextureChain t =
      qr::fixtures::Ct32Texture(2, 0, [](size_t i) { return 0x80000000u | uint32_t(i * 77); });
  const std::vector<uint8_t> packet = qr::fixtures::MeshPacket({qr::fixtures::SimpleStrip(4)});
  std::string s;
  U32(s, 5);
  s.push_back(0);
  U32(s, 512);
  U32(s, 448);
  s.push_back(1);
  const int32_t start[6] = {1792, 1824, 512, 448, 512, 448};
  s.append(reinterpret_cast<const char*>(start), sizeof start);
  s.append(std::string("\x0a\x14\x1e\x01\x01\0\0\0", 8));
  U64(s, 3);
  U64(s, 4);
  U64(s, 5);
  U32(s, 1);
  U32(s, 0x100000);
  s.append(t.header.begin(), t.header.end());
  List(s, t.data);
  const std::vector<uint8_t> skin = qr::fixtures::SkinPacketOf(5);
  for (const std::vector<uint8_t>* bytes : {&packet, &skin}) {  // one model source, one skin
    U32(s, 1);
    for (uint32_t w : {0x5000u, 0u, 1u, uint32_t(bytes == &skin ? 5 : 4)}) U32(s, w);
    List(s, *bytes);
  }
  std::string screen;
  U32(screen, 1);
  U32(screen, 0xF0000002u);
  for (uint32_t w : {0xF0000001u, 0x10000u, 3u}) U32(screen, w);
  screen.append(48, '\x01');
  List(s, screen);
  U64(s, 6);
  return {s};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Device();
  std::string reason;
  const bool readable = qr::gfx::ReadStatePayload(data, size, nullptr, &reason);
  std::string error;
  const bool restored = qr::gfx::RestoreState(data, size, &error);
  if (readable != restored) std::abort();
  if (restored) {
    const std::vector<uint8_t> again = qr::gfx::SaveState();
    if (!qr::gfx::ReadStatePayload(again.data(), again.size(), nullptr, &reason)) std::abort();
  }
  return 0;
}
