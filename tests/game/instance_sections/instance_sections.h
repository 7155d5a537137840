// The instance section of the instance-section tests, built alike on the host (a file of the test
// disc) and in module code, with the instance-section writer: every record kind in its disc layout.
#pragma once

#include <stdint.h>

#include "tests/fixtures/instance_section_writer.h"

namespace instance_sections_test {

inline constexpr const char* kSectionName = "cdrom0:\\LEVEL\\ROOM.INS;1";
inline constexpr uint32_t kSectionRoom = 0x2000;
inline constexpr uint16_t kAgentObject = 5;  // instance type 3 (the kit set has room for 16 objects)
inline constexpr uint16_t kPlainObject = 6;  // instance type 2
inline constexpr uint8_t kCameraSeed = 0x40;

// Sub-sections in number order, then a number above 8 and an entry of size 0:
//   templates: "spawnling" of the plain object;
//   route points: three along x; route links: 0-1 and 1-2;
//   positions: (10, 0, 0) and (20, 0, 0); paths: one of two points;
//   surfaces: one (surface short 0x60);
//   instances: the agent (slot 1; key 1, sub-path 0, linked with 1 and 2), a plain one (slot 2),
//     a plain one (slot 3);
//   triggers: a sound zone (kind 0) and a kind-2 trigger telling instances 0 and 2;
//   cameras: one telling instance 1.
inline uint32_t BuildSection(uint8_t* buffer, uint32_t capacity) {
  using namespace qr::fixtures;
  InstanceSectionWriter s(buffer, capacity);
  InstanceRecordWriter r;
  s.Begin(11);
  s.SubSection(0, kNumberTemplates, 1);
  r.Template("spawnling", kPlainObject, 3, 4).IdArray(0).TemplateBytes(1, 2).NoProperties();
  s.AddItem(0, r.data(), r.size());
  s.SubSection(1, kNumberRoutePoints, 3);
  for (uint32_t i = 0; i < 3; ++i) {
    r.Clear();
    r.RoutePoint(Vec4{static_cast<float>(i), 0, 0, 1}, 0);
    s.AddItem(0, r.data(), r.size());
  }
  s.SubSection(2, kNumberRouteLinks, 2);
  for (uint16_t i = 0; i < 2; ++i) {
    r.Clear();
    r.RouteLink(i, static_cast<uint16_t>(i + 1), 0);
    s.AddItem(0, r.data(), r.size());
  }
  s.SubSection(3, kNumberPositions, 2);
  for (uint32_t i = 0; i < 2; ++i) {
    r.Clear();
    r.Position(Vec4{10.0f * static_cast<float>(i + 1), 0, 0, 1});
    s.AddItem(0, r.data(), r.size());
  }
  s.SubSection(4, kNumberPaths, 1);
  const Vec4 points[] = {{0, 0, 0, 1}, {0, 0, 5, 1}};
  const float values[] = {0.0f, 1.0f};
  r.Clear();
  r.Path(2, points, 2, values, values);
  s.AddItem(0, r.data(), r.size());
  s.SubSection(5, kNumberSurfaces, 1);
  const uint16_t ids[10] = {0x60, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const float levels[5] = {1, 1, 1, 1, 1};
  const float physical[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  r.Clear();
  r.Surface(0x40, ids, levels, physical, Vec4{0, 0, 0, 1}, 0);
  s.AddItem(0, r.data(), r.size());
  s.SubSection(6, kNumberInstances, 3);
  const uint16_t key = 1, sub_path = 0, links[] = {1, 2};
  r.Clear();
  r.Instance(Vec4{1, 0, 0, 1}, 0, 0x4000, 0).IdArray(2, links).IdArray(1, &key).IdArray(1, &sub_path);
  r.Ids3(kAgentObject, 1, 0xFFFF).NoProperties();
  s.AddItem(0, r.data(), r.size());
  for (uint16_t slot = 2; slot <= 3; ++slot) {
    r.Clear();
    r.Instance(Vec4{static_cast<float>(slot), 0, 0, 1}, 0, 0, 0).IdArray(0).IdArray(0).IdArray(0);
    r.Ids3(kPlainObject, slot, 0xFFFF).NoProperties();
    s.AddItem(0, r.data(), r.size());
  }
  s.SubSection(7, kNumberTriggers, 2);
  r.Clear();
  r.TriggerBase(0x100, 0, 0.0f, Vec4{0, 0, 0, 1}, Vec4{0, 0, 0, 1}, Vec4{4, 4, 4, 0}).IdArray(0).Messages(1, 2, 3, 4);
  s.AddItem(0, r.data(), r.size());
  const uint16_t told[] = {0, 2};
  r.Clear();
  r.TriggerBase(0x802, 5, 2.0f, Vec4{0, 0, 0, 1}, Vec4{3, 0, 0, 1}, Vec4{1, 1, 1, 0}).IdArray(2, told);
  r.Messages(9, 0, 0, 0);
  s.AddItem(0, r.data(), r.size());
  s.SubSection(8, kNumberCameras, 1);
  const uint16_t watched = 1;
  r.Clear();
  r.TriggerBase(0x3, 0, 0.0f, Vec4{0, 0, 0, 1}, Vec4{0, 5, 0, 1}, Vec4{1, 1, 1, 0}).IdArray(1, &watched);
  r.CameraDescription(kCameraSeed);
  s.AddItem(0, r.data(), r.size());
  s.SubSection(9, 9, 1);  // a number above 8: read, nothing queued
  r.Clear();
  r.U32(0xDEADBEEFu);
  s.AddItem(0, r.data(), r.size());
  s.EmptyEntry(10, kNumberPositions);
  return s.size();
}

}  // namespace instance_sections_test
