// The model node (ModelNode, node class 3, 48 bytes; class table OgiNode_Methods) that shows an
// instance's OGI model with its animator. The animation code gives it its model; the rendering
// front (game/render/model_node.h) its per-frame update and draw. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/animation/joint_aimer.h"
#include "game/core/math/vector.h"
#include "game/instances/game_node.h"

inline constexpr u32 kOgiNodeBytes = 48;

// Render-state bits (+24); bits 0-23 the excess distance the last update found.
inline constexpr u32 kModelExcessMask = 0x00FFFFFFu;
inline constexpr u32 kModelAnimateOnce = 1u << 24;    // set when the model is replaced
inline constexpr u32 kModelAnimateAlways = 1u << 25;
inline constexpr u32 kModelJointsValid = 1u << 26;
inline constexpr u32 kModelSolid = 1u << 27;
// Node base flag (+4): the last update reused the joint matrices.
inline constexpr u16 kModelReusedJoints = 1u << 0;

struct InstanceContext;
struct Matrix4x4;
struct TimeClock;

struct ModelNode {
  // The operations (game/render/model_node.cpp). Update, SetOwner (AttachToContext) and Destroy
  // fill the class table's node slots; the others are called by name.
  //
  // Per frame: the model and animator to draw; the excess distance into the render state; a full
  // step, a throttled one (every 2^s frames, staggered by the node's address, the matrices reused
  // between) or none by the instance's distance; answers the node base's update.
  static s32 Update(ModelNode* node, TimeClock* event);
  // The model to draw (set by this frame's update) with the strongest lights at `placement`,
  // posed by the animator when there is one, else rigid part by rigid part; clears both to-draw
  // words.
  static void Draw(ModelNode* node, const Matrix4x4* draw, const Matrix4x4* placement,
                   u32 light_controller, u32 flags, const Vector4* bounds);
  // Lets the animator go of the model; the model, the to-draw words and the render state become 0.
  static void Step(ModelNode* node);
  // The animator placed at the context's placement, the collision record of the node's current
  // context refreshed, then the context set when the node has none.
  static void SetOwner(ModelNode* node, InstanceContext* context);
  // The instance's collision record takes the model's bounds (nothing without a context).
  // Also known as `RefreshModelNodePlacement` (the render placement of a new model node).
  static void AttachCollision(ModelNode* node);
  // Render-state bit 27; the collision follows when a model is set. Also known as `SetModelHidden`.
  static void SetSolid(ModelNode* node, s32 solid);
  static void Destroy(ModelNode* node, u32 flags);
  static u32 GetClassId(ModelNode* node);  // 5150

  GameNode base;        // +6 the distance allowance (activity_allowance), 0xFFFF always near
  u32 render_state;     // +24
  u32 model;            // +28 the OGI shown, 0 none
  u32 model_to_draw;    // +32 set by the update, cleared by the draw
  u32 animator;         // +36 0 none
  u32 animator_to_draw; // +40
  u32 light_set;        // +44 the node's own light set (class table at +80), 0 none
};
static_assert(offsetof(ModelNode, render_state) == 24);
static_assert(offsetof(ModelNode, animator) == 36);
static_assert(offsetof(ModelNode, light_set) == 44);
static_assert(sizeof(ModelNode) == kOgiNodeBytes);

inline constexpr u32 kOgiNodeClass = 3;

// The link object (a co-op link of two characters, or a character's part that poses joints) told
// of the context's animator when its OGI node has one: its class table's entry 2 (linked: it joins
// the animator as a joint listener) or 3 (unlinked) with the animator; nothing for no context.
// The character's code calls them `FUN_00299060` and `FUN_002990b8`.
void NotifyAnimatorLinked(u32 link, InstanceContext* context);
void NotifyAnimatorUnlinked(u32 link, InstanceContext* context);

// Constructs a model node without a model in the 48 bytes (the GameNode part, every other word 0,
// the class table OgiNode_Methods); answers the node.
GameNode* InitOgiNode(void* node);

// The joint aim controller: game/animation/joint_aimer.h.
