#include "tools/bench/module/title_level_file.h"

#include "game/libc/string.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/fixtures/code_section_writer.h"
#include "tests/fixtures/instance_section_writer.h"
#include "tests/fixtures/ogi_writer.h"
#include "tests/fixtures/scenery_writer.h"

namespace title_level {
namespace {

using qr::fixtures::ChunkFileWriter;
using qr::fixtures::CodeItemWriter;
using qr::fixtures::CodeSectionWriter;
using qr::fixtures::InstanceRecordWriter;
using qr::fixtures::InstanceSectionWriter;
using qr::fixtures::ScriptItemWriter;
using qr::fixtures::Vec4;

constexpr u32 kSectionBytes = kMostSectionBytes;  // room for each section before the file

// The writers hold their items inline (16 KiB each): kept out of the small module stack.
CodeItemWriter g_item;
InstanceRecordWriter g_record;

// Sub-section types of a code section, state and body words of a script.
constexpr u32 kObjects = 0, kScripts = 1, kOgis = 3;
constexpr u32 kInstanceTypeShift = 20;
constexpr u32 kDefaultBehaviour = 1u << 8;  // header word 2, byte 13: script slot 0 starts
constexpr u32 kNoChild = 0xFFFF0000u, kOwnBody = 1u << 10, kInterrupting = 1u << 11;
constexpr u32 kCommandList = 1;  // a body word whose commands follow

// The room: the floor, a square at height 0 from -32 to 32 on x and z, and four walls 8 high
// along its edges, ten triangles of surface 0 in one leaf that is the collision tree's root, each
// wound with its free side inside the room (the title disc's room collision).
constexpr f32 kFloorHalf = 32.0f, kWallHeight = 8.0f;
constexpr u32 kCorners = 4, kRoomTriangles = 2 + 2 * kCorners;

struct Words {
  u8* out;
  u32 size;
  void Word(u32 v) {
    memcpy(out + size, &v, 4);
    size += 4;
  }
  void Float(f32 v) { Word(__builtin_bit_cast(u32, v)); }
  void Point(f32 x, f32 y, f32 z) {
    Float(x);
    Float(y);
    Float(z);
  }
};

u32 RoomCollision(u8* out) {
  u32 triangles[kRoomTriangles][3] = {{0, 2, 1}, {0, 3, 2}};
  for (u32 a = 0; a < kCorners; ++a) {
    const u32 b = (a + 1) % kCorners;
    u32* low = triangles[2 + 2 * a];
    u32* high = triangles[3 + 2 * a];
    low[0] = a, low[1] = b, low[2] = a + kCorners;
    high[0] = b, high[1] = b + kCorners, high[2] = a + kCorners;
  }
  Words w{out, 0};
  const u32 header[5] = {3001, 1, 1, kRoomTriangles, 2 * kCorners};
  for (u32 v : header) w.Word(v);
  w.Point(-kFloorHalf, -1.0f, -kFloorHalf);  // the root node, its first child ~0: leaf 0
  w.Word(~0u);
  w.Point(kFloorHalf, kWallHeight, kFloorHalf);
  w.Word(0);
  w.Word(kRoomTriangles);  // the leaf: its triangles from 0
  w.Word(0);
  for (const auto& t : triangles) {
    const u64 word = u64{t[0]} | u64{t[1]} << 18 | u64{t[2]} << 36;
    w.Word(static_cast<u32>(word));
    w.Word(static_cast<u32>(word >> 32));
  }
  const f32 corners[kCorners][2] = {{-kFloorHalf, -kFloorHalf},
                                    {-kFloorHalf, kFloorHalf},
                                    {kFloorHalf, kFloorHalf},
                                    {kFloorHalf, -kFloorHalf}};
  const f32 heights[2] = {0.0f, kWallHeight};
  for (const f32 height : heights) {
    for (const auto& c : corners) {
      w.Point(c[0], height, c[1]);
      w.Float(1.0f);
    }
  }
  return w.size;
}

// The crate: game object 1, a plain object of instance type 5 (an object node with motion) whose
// default behaviour is the starter 2; its one entry runs main script 3 on the crate, whose first
// state's own body sets its collisions (command 44: a physics body of mode 9, a sphere of the
// node's collision radius, gravity 30 as a float tagged value, the radius factor and the reaction
// limit 1.0) and leads to a state that stays (its one body has no condition). On the disc the
// first state waits for the game state Playing; the workload is in play from its start.
constexpr u16 kCrateStarter = 2, kCrateScript = 3;
constexpr u32 kSetCollisions = 44, kSetCollisionsRecord = 80;

// The main script of a body's object: `script`, named `name`, as the crate's; with a radius
// given (not 0) the collision set-up sets the node's collision radius to it first (the set-up's
// word bit 10, the radius at +36).
void BodyScript(u16 script, const char* name, f32 radius) {
  constexpr u32 kBodyMode = 9, kBodyModeGiven = 1u << 8, kGravityGiven = 1u << 11;
  constexpr u32 kRadiusGiven = 1u << 10;
  constexpr u32 kTaggedFloat = 2u << 1;
  u32 payload[(kSetCollisionsRecord - 12) / 4] = {};
  payload[(32 - 12) / 4] = kBodyMode | kBodyModeGiven | kGravityGiven;
  if (radius != 0.0f) {
    payload[(32 - 12) / 4] |= kRadiusGiven;
    payload[(36 - 12) / 4] = __builtin_bit_cast(u32, radius);
  }
  payload[(64 - 12) / 4] = __builtin_bit_cast(u32, 1.0f);
  payload[(68 - 12) / 4] = __builtin_bit_cast(u32, 1.0f);
  payload[(72 - 12) / 4] = (__builtin_bit_cast(u32, 30.0f) & ~7u) | kTaggedFloat;
  g_item.Clear();
  g_item.MainScript(script, name, 0);
  g_item.State(kNoChild | ScriptItemWriter::kStateFollows | kOwnBody | 1);
  g_item.State(kNoChild | kInterrupting | 1);
  g_item.Body(kCommandList | ScriptItemWriter::kJump, 1)
      .Command(kSetCollisions, payload, sizeof payload);
  g_item.Body(0);
}

// A body's code section: its game object, its starter and its main script.
u32 BodyCode(u8* out, u16 object, u16 starter, u16 script, const char* name, f32 radius) {
  CodeSectionWriter c(out, kSectionBytes);
  c.Begin(2);
  c.SubSection(0, kObjects, 1);
  const u16 starters[] = {starter};
  g_item.Clear();
  g_item.ObjectHeader(5u << kInstanceTypeShift, kDefaultBehaviour, 0).Name(name).Receivers(0);
  g_item.Ids(0).Ids(0).Ids(1, starters).Ids(0).Ids(0).W(0);
  c.AddItem(object, g_item.data(), g_item.size());
  c.SubSection(1, kScripts, 2);
  g_item.Clear();
  g_item.HeaderScript(starter | 10u << 16, 1).Entry(script + 1, 0);
  c.AddItem(starter, g_item.data(), g_item.size());
  BodyScript(script, name, radius);
  c.AddItem(script, g_item.data(), g_item.size());
  return c.overflowed() ? 0 : c.size();
}

u32 CrateCode(u8* out) {
  return BodyCode(out, kCrateObject, kCrateStarter, kCrateScript, "crate", 0.0f);
}

// An instance's property list: its instance flags and its angle, float and integer values.
struct Properties {
  u32 flags;
  u32 angles;
  const u32* angle_values;
  u32 floats;
  const f32* float_values;
  u32 ints;
  const u32* int_values;
};

// One object instance's record, unturned, with its property list, in g_record.
void InstanceRecord(u16 object, Vec4 at, const Properties& p) {
  g_record.Clear();
  g_record.Instance(at, 0, 0, 0).IdArray(0).IdArray(0).IdArray(0).Ids3(object, 0xFFFF, 0xFFFF);
  g_record.Properties(p.flags, p.angles, p.angle_values, p.floats, p.float_values, p.ints,
                      p.int_values);
}

// An instance section of one object instance.
u32 OneInstance(u8* out, u16 object, Vec4 at, const Properties& p) {
  InstanceRecord(object, at, p);
  InstanceSectionWriter s(out, kSectionBytes);
  s.Begin(1);
  s.SubSection(0, qr::fixtures::kNumberInstances, 1);
  s.AddItem(0, g_record.data(), g_record.size());
  return s.overflowed() ? 0 : s.size();
}

// The crate at (0, 4, 0): float 0 its body's mass (1.0), int 1 its throttle (255: never throttled,
// its behaviour runs wherever the view is).
u32 CrateInstances(u8* out) {
  const f32 floats[] = {1.0f};
  const u32 ints[] = {0, 255};
  return OneInstance(out, kCrateObject, Vec4{0.0f, 4.0f, 0.0f, 1.0f},
                     Properties{0, 0, nullptr, 1, floats, 2, ints});
}

// The bell: game object 2, a plain object of instance type 4 whose default behaviour is the
// starter 0x20, whose entry runs the ring script 0x21 once at the bell's start: one plain state
// whose own body plays the bell's sound slot 0 and begins music track 0 on channel 1, leading
// nowhere (the behaviour ends). Its event table answers the user message 7 with the same starter.
// The starter is linked to its ring script at the script sub-section's end. The disc's sound sub-section (sound 8 and its
// bank, read into the host's audio service) is left out: the sound slot names no loaded sound.
constexpr u16 kRingStarter = 0x20, kRingScript = 0x21, kBellSound = 8, kRingMessage = 7;
constexpr u32 kEventCountShift = 24, kEventScriptShift = 10;
constexpr u32 kDoSound = 11, kBeginMusic = 88;

void RingScript() {
  constexpr u32 kDoSoundWord = 1u | 1u << 11 | 1u << 12 | 15u << 19;
  u32 sound[(72 - 12) / 4] = {kDoSoundWord};
  const u32 music[(32 - 12) / 4] = {0u << 3, 1u << 12, __builtin_bit_cast(u32, 1.0f)};
  g_item.Clear();
  g_item.MainScript(kRingScript, "ring", 0);
  g_item.State(kNoChild | kOwnBody | 1);
  g_item.Body(kCommandList);
  g_item.Command(kDoSound | ScriptItemWriter::kCommandFollows, sound, sizeof sound);
  g_item.Command(kBeginMusic, music, sizeof music);
}

u32 BellCode(u8* out) {
  CodeSectionWriter c(out, kSectionBytes);
  c.Begin(2);
  c.SubSection(0, kObjects, 1);
  const u16 scripts[] = {kRingStarter}, sounds[] = {kBellSound};
  const u32 events[] = {kRingMessage | u32{kRingStarter} << kEventScriptShift};
  g_item.Clear();
  g_item.ObjectHeader(4u << kInstanceTypeShift, kDefaultBehaviour | 1u << kEventCountShift, 1);
  g_item.Name("bell").Receivers(1, events);
  g_item.Ids(0).Ids(0).Ids(1, scripts).Ids(0).Ids(1, sounds).W(0);
  c.AddItem(kBellObject, g_item.data(), g_item.size());
  c.SubSection(1, kScripts, 2);
  RingScript();
  c.AddItem(kRingScript, g_item.data(), g_item.size());
  g_item.Clear();
  g_item.HeaderScript(kRingStarter | 50u << 16, 1).Entry(kRingScript + 1, 0);
  c.AddItem(kRingStarter, g_item.data(), g_item.size());
  return c.overflowed() ? 0 : c.size();
}

// The bell's instance section: the bell at (8, 1, 8), then the trigger volume across the room
// ahead of the hero's start (at (0, 2, 26), half extents (6, 2, 2)): kind 1 with message 1 present
// (told on the first entry: the bell's ring message 7), told of the playable characters (instance
// type 0), its one target the section's instance 0, the bell. The player's own trigger tracking
// reports it; the standing hero never enters it.
u32 BellInstances(u8* out) {
  constexpr u32 kVolumeKind = 1, kMessage1Present = 1u << 11, kPlayerOnly = 1;
  constexpr u16 kNoMessage = 0xFFFF, kBellOrdinal = 0;
  InstanceSectionWriter s(out, kSectionBytes);
  s.Begin(2);
  s.SubSection(0, qr::fixtures::kNumberInstances, 1);
  InstanceRecord(kBellObject, Vec4{8.0f, 1.0f, 8.0f, 1.0f}, Properties{});
  s.AddItem(0, g_record.data(), g_record.size());
  s.SubSection(1, qr::fixtures::kNumberTriggers, 1);
  g_record.Clear();
  g_record.TriggerBase(kVolumeKind | kMessage1Present, kPlayerOnly, 0.0f,
                       Vec4{0.0f, 0.0f, 0.0f, 1.0f}, Vec4{0.0f, 2.0f, 26.0f, 1.0f},
                       Vec4{6.0f, 2.0f, 2.0f, 0.0f});
  g_record.IdArray(1, &kBellOrdinal).Messages(kRingMessage, kNoMessage, kNoMessage, kNoMessage);
  s.AddItem(0, g_record.data(), g_record.size());
  return s.overflowed() ? 0 : s.size();
}

// The placed camera, a hint for the hero's follow camera: its volume a corner of the floor (at
// (-24, 4, -24), half extents (8, 4, 8)), told of instances of type 0; its record the default
// flags with bit 27 (it applies to a character on foot), a blend of a second, no look subtype and
// a point position subtype at (-28, 12, -28).
u32 CameraInstances(u8* out) {
  constexpr u32 kToldTypes = 1u << 0, kCameraFlags = 16u | (1u << 27);
  constexpr u32 kNoSubtype = 3, kPointSubtype = 0x1C02;
  g_record.Clear();
  g_record.TriggerBase(0, kToldTypes, 0.0f, Vec4{0.0f, 0.0f, 0.0f, 1.0f},
                       Vec4{-24.0f, 4.0f, -24.0f, 1.0f}, Vec4{8.0f, 4.0f, 8.0f, 0.0f});
  g_record.IdArray(0).MainCamera(kCameraFlags, 0, 1.0f, kNoSubtype, kPointSubtype, 0);
  g_record.CameraPoint(1, 1.0f, 0.0f, Vec4{-28.0f, 12.0f, -28.0f, 1.0f});
  InstanceSectionWriter s(out, kSectionBytes);
  s.Begin(1);
  s.SubSection(0, qr::fixtures::kNumberCameras, 1);
  s.AddItem(0, g_record.data(), g_record.size());
  return s.overflowed() ? 0 : s.size();
}

// The hero: game object 8, a playable character (instance type 0) without model, animations,
// scripts or sounds, placed at (0, 0, 16) on the floor, unturned. Its look is a bounds-only shape
// (OGI kHeroShape: no joints or models, a box 0.8 wide and 1.8 high): a character without one has
// a point for its collision box, which lies in no cell, and is put back at the origin. Its
// property list: instance
// flags 0x6 (bit 1 its full frame, bit 2 shown); the turn limits standing, walking, running and in
// the air (angles 0, 1, 2 and 6, 16-bit angle units a second); gravity 40 (float 1), walking speed
// 6 (float 6) and the speed in the air 4 (float 15), no running or sidestep; character type 0 and
// the throttle 255 (ints 0 and 1).
u32 HeroCode(u8* out) {
  CodeSectionWriter c(out, kSectionBytes);
  constexpr u16 kHeroShape = 0x34;
  c.Begin(2);
  c.SubSection(0, kObjects, 1);
  g_item.Clear();
  g_item.ObjectHeader(0u << kInstanceTypeShift, 0, 0).Name("hero").Receivers(0);
  g_item.Ids(1, &kHeroShape).Ids(0).Ids(0).Ids(0).Ids(0).W(0);
  c.AddItem(kHeroObject, g_item.data(), g_item.size());
  c.SubSection(1, kOgis, 1);
  constexpr f32 kLo[3] = {-0.4f, 0.0f, -0.4f}, kHi[3] = {0.4f, 1.8f, 0.4f};
  // The loose layout: the level is read before any package is queued. A local static, made by its
  // first call: the native build of this code runs no static constructors.
  static qr::fixtures::OgiItemWriter ogi(true);
  ogi.Clear();
  ogi.Counts({}).Bounds(kLo, kHi).SkinIds(0, 0);
  c.AddItem(kHeroShape, ogi.data(), ogi.size());
  return c.overflowed() ? 0 : c.size();
}

u32 HeroInstances(u8* out) {
  static const u32 angles[9] = {32768, 32768, 32768, 0, 0, 0, 16384, 0, 0};
  static const f32 floats[16] = {0, 40.0f, 0, 0, 0, 0, 6.0f, 0, 0, 0, 0, 0, 0, 0, 0, 4.0f};
  static const u32 ints[2] = {0, 255};
  return OneInstance(out, kHeroObject, Vec4{kHeroStart[0], kHeroStart[1], kHeroStart[2], 1.0f},
                     Properties{0x6, 9, angles, 16, floats, 2, ints});
}

// The floor's surface, surface 0, which every triangle names: flags 0x001FF050 (the default
// 0x000FF000 with bit 4, the contact set's mask; bit 6, solid ground for the bodies' world pass;
// bit 20, the contact set's solid list), no sounds, particles or contact message, a ground
// acceleration of 60 and the other physical values 0.5.
u32 FloorSurfaces(u8* out) {
  const u16 no_ids[10] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                          0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  const f32 no_levels[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  const f32 physical[5] = {60.0f, 0.5f, 0.5f, 0.5f, 0.5f};
  const u8 no_message[32] = {};
  g_record.Clear();
  g_record.SurfaceWithMessage(0x001FF050u, no_ids, no_levels, physical,
                              Vec4{0.0f, 0.0f, 0.0f, 1.0f}, no_message);
  InstanceSectionWriter s(out, kSectionBytes);
  s.Begin(1);
  s.SubSection(0, qr::fixtures::kNumberSurfaces, 1);
  s.AddItem(0, g_record.data(), g_record.size());
  return s.overflowed() ? 0 : s.size();
}

// The grown level's population, for the writers of its parts.
Population g_population;

// The balls: game object 16, a body's object as the crate's with a collision radius of 0.5.
constexpr u16 kBallStarter = 0x60, kBallScript = 0x61;
u32 BallCode(u8* out) {
  return BodyCode(out, kBallObject, kBallStarter, kBallScript, "ball", kBallRadius);
}

// Instance section 5: the resting balls, then the moving ones, each at its cell
// (title_level_file.h) with the crate's properties (mass 1, never throttled).
u32 BallInstances(u8* out) {
  const f32 floats[] = {1.0f};
  const u32 ints[] = {0, 255};
  const u32 resting = RestingBalls(g_population), moving = MovingBalls(g_population);
  InstanceSectionWriter s(out, kSectionBytes);
  s.Begin(1);
  s.SubSection(0, qr::fixtures::kNumberInstances, resting + moving);
  for (u32 i = 0; i < resting + moving; ++i) {
    const bool rests = i < resting;
    const u32 k = rests ? i : i - resting;
    const f32* first = rests ? kRestingFirst : kMovingFirst;
    const f32 step = rests ? kRestingStep : kMovingStep;
    const Vec4 at{first[0] + step * static_cast<f32>(k % kBallColumns), kBallDrop,
                  first[1] + step * static_cast<f32>(k / kBallColumns), 1.0f};
    InstanceRecord(kBallObject, at, Properties{0, 0, nullptr, 1, floats, 2, ints});
    s.AddItem(i, g_record.data(), g_record.size());
  }
  return s.overflowed() ? 0 : s.size();
}

// The walkers: game object 17, instance type 5 (an object node with its mover and route record),
// default behaviour the starter 0x80 of the main script 0x81, the watcher's commands and route
// conditions (tests/fixtures/title_agent.cpp) in a walk to and fro:
//   0: its own body gives it the watcher's perception of the player and plans the route to goal 0;
//      leads to 1.
//   1 and 4 walk to goal 0 and goal 1: their own bodies aim at the current route node and step
//      toward it at 4 units a second facing it; standing on the node leads to 2 (and 5), which take
//      the next node and come back; the walk finished (the next node taken at the goal) leads, by
//      its larger weight, to 3 (and 6), which plan the route to the other goal and walk it.
constexpr u16 kWalkerStarter = 0x80, kWalkerScript = 0x81;
constexpr u32 kShortRoute = 549, kShortRouteRecord = 80;
constexpr u32 kFocusPosition = 60, kFocusPositionRecord = 96;
constexpr u32 kStepToward = 150, kStepTowardRecord = 24;
constexpr u32 kNextRouteNode = 36, kOnRouteNode = 20, kWalkFinished = 8;
constexpr u32 kAddPerception = 582, kAddPerceptionRecord = 76;
constexpr u32 kFocusPoint = 252, kRouteNode = 250, kNoOne = 255, kFaceIt = 1u << 12;
constexpr u32 kIf = ScriptItemWriter::kCondition | ScriptItemWriter::kJump;
constexpr u32 kNextBody = ScriptItemWriter::kBodyFollows, kThen = ScriptItemWriter::kCommandFollows;
constexpr u32 kFollows = ScriptItemWriter::kStateFollows;

// A command's payload, its words at record offsets (from 12, after the command's head).
struct Payload {
  u32 words[24] = {};
  u32 record;
  explicit Payload(u32 bytes) : record(bytes) {}
  Payload& At(u32 offset, u32 word) {
    words[(offset - 12) / 4] = word;
    return *this;
  }
  Payload& At(u32 offset, f32 value) { return At(offset, __builtin_bit_cast(u32, value)); }
  void Run(u32 command, bool more) {
    g_item.Command(command | (more ? kThen : 0), words, record - 12);
  }
};

void PlanRoute(u32 goal, bool more) {
  constexpr u32 kOffsetGiven = 1u << 25, kDefaultRequest = 1u << 26;
  Payload(kShortRouteRecord)
      .At(16, kRoute[goal][0])
      .At(20, 0.0f)
      .At(24, kRoute[goal][1])
      .At(32, kOffsetGiven | kDefaultRequest | kNoOne << 8 | kNoOne)
      .Run(kShortRoute, more);
}

void SensePlayer() {
  constexpr u32 kSensesPlayer = 1u << 3;
  constexpr f32 kRange = 40.0f;
  Payload(kAddPerceptionRecord)
      .At(12, kSensesPlayer)
      .At(16, 1.0f)
      .At(44, kRange)
      .At(48, kRange * kRange)
      .At(52, -1.0f)
      .At(56, 0.1f)
      .At(60, 0.0f)
      .At(64, 1.0f)
      .At(72, 1.0f)
      .Run(kAddPerception, true);
}

// The walk to the route's goal in state `walk`: its own body, then the node reached (to `next`)
// and the walk finished (to `plan`).
void Walk(u32 walk, u32 next, u32 plan) {
  g_item.Body(kCommandList | ScriptItemWriter::kJump | kNextBody, walk);
  Payload(kFocusPositionRecord)
      .At(32, kRouteNode << 8 | kNoOne)
      .At(76, kNoOne)
      .Run(kFocusPosition, true);
  Payload(kStepTowardRecord)
      .At(12, kFocusPoint | kFaceIt)
      .At(16, kWalkerSpeed)
      .Run(kStepToward, false);
  g_item.Body(kIf | kNextBody, next).Condition(kOnRouteNode, 0.0f, 0.5f, 1.0f);
  g_item.Body(kIf, plan).Condition(kWalkFinished, 0.0f, 0.5f, 2.0f);
}

void WalkerScript() {
  enum : u32 { kStart, kWalk0, kNext0, kPlan1, kWalk1, kNext1, kPlan0 };
  g_item.Clear();
  g_item.MainScript(kWalkerScript, "walker", kStart);
  g_item.State(kNoChild | kFollows | kOwnBody | 1)
      .State(kNoChild | kFollows | kOwnBody | 3)
      .State(kNoChild | kFollows | kOwnBody | 1)
      .State(kNoChild | kFollows | kOwnBody | 1)
      .State(kNoChild | kFollows | kOwnBody | 3)
      .State(kNoChild | kFollows | kOwnBody | 1)
      .State(kNoChild | kOwnBody | 1);
  g_item.Body(kCommandList | ScriptItemWriter::kJump, kWalk0);
  SensePlayer();
  PlanRoute(kRouteGoals[0], false);
  Walk(kWalk0, kNext0, kPlan1);
  g_item.Body(kCommandList | ScriptItemWriter::kJump, kWalk0);
  g_item.Command(kNextRouteNode);
  g_item.Body(kCommandList | ScriptItemWriter::kJump, kWalk1);
  PlanRoute(kRouteGoals[1], false);
  Walk(kWalk1, kNext1, kPlan0);
  g_item.Body(kCommandList | ScriptItemWriter::kJump, kWalk1);
  g_item.Command(kNextRouteNode);
  g_item.Body(kCommandList | ScriptItemWriter::kJump, kWalk0);
  PlanRoute(kRouteGoals[0], false);
}

u32 WalkerCode(u8* out) {
  CodeSectionWriter c(out, kSectionBytes);
  c.Begin(2);
  c.SubSection(0, kObjects, 1);
  const u16 starters[] = {kWalkerStarter};
  g_item.Clear();
  g_item.ObjectHeader(5u << kInstanceTypeShift, kDefaultBehaviour, 0).Name("walker").Receivers(0);
  g_item.Ids(0).Ids(0).Ids(1, starters).Ids(0).Ids(0).W(0);
  c.AddItem(kWalkerObject, g_item.data(), g_item.size());
  c.SubSection(1, kScripts, 2);
  g_item.Clear();
  g_item.HeaderScript(kWalkerStarter | 10u << 16, 1).Entry(kWalkerScript + 1, 0);
  c.AddItem(kWalkerStarter, g_item.data(), g_item.size());
  WalkerScript();
  c.AddItem(kWalkerScript, g_item.data(), g_item.size());
  return c.overflowed() ? 0 : c.size();
}

// Instance section 6: the route network's points and links, then the walkers. Walker i stands on
// the leg from point i % 8 to the next, (i / 8 + 1) / 8 of the way along, shown, never throttled.
u32 WalkerInstances(u8* out) {
  const u32 ints[] = {0, 255};
  const u32 walkers = g_population.agents;
  InstanceSectionWriter s(out, kSectionBytes);
  s.Begin(3);
  s.SubSection(0, qr::fixtures::kNumberRoutePoints, kRoutePoints);
  for (u32 i = 0; i < kRoutePoints; ++i) {
    g_record.Clear();
    g_record.RoutePoint(Vec4{kRoute[i][0], 0.0f, kRoute[i][1], kRoutePointRadius}, 0);
    s.AddItem(i, g_record.data(), g_record.size());
  }
  s.SubSection(1, qr::fixtures::kNumberRouteLinks, kRoutePoints);
  for (u32 i = 0; i < kRoutePoints; ++i) {
    g_record.Clear();
    g_record.RouteLink(static_cast<u16>(i), static_cast<u16>((i + 1) % kRoutePoints), 0);
    s.AddItem(i, g_record.data(), g_record.size());
  }
  s.SubSection(2, qr::fixtures::kNumberInstances, walkers);
  for (u32 i = 0; i < walkers; ++i) {
    const f32* a = kRoute[i % kRoutePoints];
    const f32* b = kRoute[(i + 1) % kRoutePoints];
    const f32 t = static_cast<f32>(i / kRoutePoints + 1) / static_cast<f32>(kRoutePoints);
    const Vec4 at{a[0] + (b[0] - a[0]) * t, 0.0f, a[1] + (b[1] - a[1]) * t, 1.0f};
    InstanceRecord(kWalkerObject, at, Properties{0x4, 0, nullptr, 0, nullptr, 2, ints});
    s.AddItem(i, g_record.data(), g_record.size());
  }
  return s.overflowed() ? 0 : s.size();
}

// One of the file's sub-sections: its kind and its writer.
struct Part {
  u32 kind;
  u32 (*write)(u8* out);
};

}  // namespace

u32 WriteTitleScenery(u8* out, u32 capacity) {
  static qr::fixtures::SceneryWriter s;  // 8 KiB inline: kept off the module stack
  static bool written = false;
  if (!written) {
    constexpr f32 kLo[3] = {-64.0f, -64.0f, -64.0f}, kHi[3] = {64.0f, 64.0f, 64.0f};
    constexpr u32 kDepthLimit = 4;
    s.Header(0, "", 1).Root(kDepthLimit);
    s.NoMeshes().Box(kLo, kHi).LightMask().NoChildren();
    written = true;
  }
  if (s.size() > capacity) return 0;
  memcpy(out, s.data(), s.size());
  return s.size();
}

u32 WriteTitleResources(u8* buffer, u32 capacity, u8* scratch, const Population& population) {
  using namespace qr::fixtures;
  if (population.bodies < 2 && population.agents == 0) {
    g_population = Population{};
  } else if (population.bodies < 2 || population.bodies > kMostBodies ||
             population.agents > kMostAgents) {
    return 0;
  } else {
    g_population = population;
  }
  const bool balls = g_population.bodies > 1, walkers = g_population.agents > 0;
  // The order of the disc's file: the code sections first (each part adds its own before the
  // others'), the collision, then the instance sections by number.
  Part parts[13];
  u32 count = 0;
  if (walkers) parts[count++] = {kRm2Code, &WalkerCode};
  if (balls) parts[count++] = {kRm2Code, &BallCode};
  const Part title[] = {{kRm2Code, &HeroCode},
                        {kRm2Code, &BellCode},
                        {kRm2Code, &CrateCode},
                        {kRm2Collision, &RoomCollision},
                        {kRm2InstanceFirst + 0, &CrateInstances},
                        {kRm2InstanceFirst + 1, &BellInstances},
                        {kRm2InstanceFirst + 2, &CameraInstances},
                        {kRm2InstanceFirst + 3, &HeroInstances},
                        {kRm2InstanceFirst + 4, &FloorSurfaces}};
  for (const Part& part : title) parts[count++] = part;
  if (balls) parts[count++] = {kRm2InstanceFirst + 5, &BallInstances};
  if (walkers) parts[count++] = {kRm2InstanceFirst + 6, &WalkerInstances};
  ChunkFileWriter file(buffer, capacity);
  file.Begin(count);
  for (u32 i = 0; i < count; ++i) {
    const u32 size = parts[i].write(scratch);
    if (size == 0) return 0;
    file.SubSection(i, parts[i].kind, scratch, size);
  }
  return file.overflowed() ? 0 : file.size();
}

}  // namespace title_level
