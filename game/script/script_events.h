// Script events and noises: the ScriptEventCaller that carries a starter to an agent's own scripts,
// and the noise event that MakeNoise sends, one shared event, to every instance around a point,
// with the agents' hearing of it. Both are counted event callers (game/instances/event_caller.h).
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/instances/event_caller.h"

struct HeadTrackingController;
struct InstanceNodeType0;
struct Vector4;

struct ScriptEventCaller {
  EventCaller head;
  u16 starter;               // +20 the header script to start
  u8 slot;                   // +22 the runner slot that is to run it
  u8 flag;                   // +23 bit 0 the caller's start flag
  InstanceContext* other;    // +24 the instance that asked (not counted)
};
static_assert(offsetof(ScriptEventCaller, starter) == 20);
static_assert(offsetof(ScriptEventCaller, other) == 24);
static_assert(sizeof(ScriptEventCaller) == 28);

struct NoiseEvent {
  EventCaller head;
  f32 loudness;              // +20
};
static_assert(sizeof(NoiseEvent) == 24);

// The constructors: the sender moved in from `sender` (which ends null).
ScriptEventCaller* InitScriptEventCaller(ScriptEventCaller* caller, const u16* starter, u8 slot,
                                         u32 flag, ReferenceRecord** sender, InstanceContext* other,
                                         u32 node_classes);
NoiseEvent* InitNoiseEvent(NoiseEvent* event, ReferenceRecord** sender, u32 node_classes,
                           f32 loudness);

// One noise event, shared, to every instance of the source's chunk within `radius` of `position`
// (not the source, nor what holds it); none is made when nobody is there.
void MakeNoise(InstanceContext* source, const Vector4* position, f32 radius, f32 loudness);
// Delivery to an agent: nothing unless it may act (slot 15); its hearing when it listens; then,
// with a noise trigger, a trigger event (its message, from the noise's source) to its own context.
void DeliverNoise(NoiseEvent* noise, InstanceNodeType0* agent);
// The hearing step: a noise at least as loud as the one held replaces it (source, time, loudness),
// marks the record heard and starts head tracking unless it was already listening and holds.
void HearNoise(HeadTrackingController* hearing, NoiseEvent* noise, InstanceNodeType0* agent);
