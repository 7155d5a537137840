// Starters of an object instance context, and the title controllers' agent routines: the model and
// animation of a slot, and a sound slot.
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_node.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/objects/game_object.h"
#include "game/objects/object_instance_context.h"
#include "game/script/agent_routines.h"
#include "game/script/script_events.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/sound_core.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/sound/sound_test_kit.h"

namespace {

// An ObjectArray<u16> of the given ids.
template <u32 N>
ObjectArray<u16> Ids(const u16 (&ids)[N]) {
  u16* block = static_cast<u16*>(MemoryAllocate2(2 * N));
  for (u32 i = 0; i < N; ++i) block[i] = ids[i];
  return ObjectArray<u16>{GuestAddress(block), N};
}

ObjectInstanceContextBase* NewObjectContext(GameObject* object) {
  ObjectInstanceContextBase* x = qt::NewRecord<ObjectInstanceContextBase>();
  x->owner = qt::NewContext(nullptr);
  x->object = object;
  return x;
}

}  // namespace

QT_TEST(Starters, ExecuteEventQueuesTheSlotsStarter) {
  GameObject* object = qt::NewRecord<GameObject>();
  const u16 starters[] = {0x0010, 0xFFFF, 0x0030};
  object->scripts = Ids(starters);
  struct Case {
    const char* label;
    bool suppressed;
    u32 slot;
    s32 answer;
    bool queued;
  } cases[] = {
      {"a starter", false, 2, 1, true},   {"an empty slot", false, 1, 1, false},
      {"past the table", false, 3, 0, false}, {"suppressed", true, 0, 0, false},
      {"suppressed, empty slot", true, 1, 0, false},
  };
  for (const Case& c : cases) {
    ObjectInstanceContextBase* x = NewObjectContext(object);
    if (c.suppressed) x->flags |= kStartersSuppressed;
    InstanceContext* other = qt::NewContext(nullptr);
    QT_EXPECT_EQ(ExecuteEvent(x, c.slot, other, 3, 1), c.answer);
    QT_EXPECT_EQ(x->owner->pending_messages != nullptr, c.queued);
    if (x->owner->pending_messages == nullptr) continue;
    auto* e = static_cast<ScriptEventCaller*>(HolderTarget(&x->owner->pending_messages->event));
    QT_EXPECT_EQ(e->head.class_code, kScriptEventCode);
    QT_EXPECT_EQ(e->head.node_classes, 2u);
    QT_EXPECT_EQ(e->starter, 0x0030u);
    QT_EXPECT_EQ(e->slot, 1u);
    QT_EXPECT_EQ(e->flag & 1u, 1u);
    QT_EXPECT_EQ(e->other, other);
    QT_EXPECT_EQ(HolderTarget(&e->head.sender), static_cast<void*>(x->owner));
  }
  QT_EXPECT_EQ(ExecuteEvent(NewObjectContext(nullptr), 0, nullptr, 0, 0), 0);  // no game object
}

namespace {

struct AgentWithModel {
  Agent* agent;
  GameObject* object;
  ModelNode* model;
  u32 ogi_record;        // OGI 5 of the set
  u32 animation_record;  // animation 7 of the set
};

// An agent whose game object has OGI slot 0 (id 5) and animation slots 0 (id 7) and 1 (none), in a
// resource set with OGI 5 and animation 7, with a model node (class 3) whose animator is 0x4000.
AgentWithModel NewAgentWithModel() {
  AgentWithModel a;
  a.object = qt::NewRecord<GameObject>();
  a.object->flags = (13u << 6) | 35u;
  const u16 ogis[] = {5, 5};
  const u16 animations[] = {7, 0xFFFF};
  a.object->ogis = Ids(ogis);
  a.object->animations = Ids(animations);
  GameResourcesPrototype* set = qt::NewResourceSet();
  qt::AnimationStartUpValues();
  a.ogi_record = qt::PutResourceRecord(set->tables[kOgiResources], 5, sizeof(Ogi));
  const u8 parents[2] = {255, 0};
  qt::MakeSkeleton(GuestPointer<Ogi>(a.ogi_record), 2, parents);
  a.animation_record = qt::PutResourceRecord(set->tables[kAnimationResources], 7, sizeof(Animation));
  qt::MakeAnimation(GuestPointer<Animation>(a.animation_record), 60, 30);
  a.agent = qt::NewTestAgent();
  a.agent->prototype.game_object = GuestAddress(a.object);
  InstanceContext* c = qt::NewAgentContext(nullptr, a.agent);
  a.model = qt::NewRecord<ModelNode>();
  InitOgiNode(a.model);
  c->nodes.nodes[3] = &a.model->base;
  c->nodes.classes |= 1u << 3;
  return a;
}

}  // namespace

QT_TEST(AgentRoutines, ModelAndAnimationWithAndWithoutABlend) {
  // The base slot plays the slot's animation (60 frames at 30 a second), looping on the caller's
  // bit 0, blending over the time when it is a tick or more.
  struct Case {
    const char* label;
    f32 seconds;
    u32 flags;
    u32 player_flags;  // loop and blending bits
    s32 blend;
  } cases[] = {
      {"no blend", 0.0f, 1, kPlayerLoops, 0},
      {"a negative time", -1.0f, 0, 0, 0},
      {"a blend", 1.5f, 0, kPlayerBlending, 13500},
      {"a blend under a tick", 0.00005f, 0, 0, 0},
      {"half a second", 0.5f, 1, kPlayerLoops | kPlayerBlending, 4500},
  };
  for (const Case& c : cases) {
    AgentWithModel a = NewAgentWithModel();
    SetAgentModelAndAnimation(a.agent, 0, c.flags, c.seconds);
    QT_EXPECT_EQ(a.model->model, a.ogi_record);
    QT_ASSERT_NE(a.model->animator, 0u);
    const auto* an = GuestPointer<const OgiAnimator>(a.model->animator);
    QT_EXPECT_EQ(GuestPointer<const AnimatorTable>(an->slots)->count, 13u);  // bits 6-11 of the flags
    QT_EXPECT_EQ(GuestPointer<const AnimatorTable>(an->key_points)->count, 35u);
    const AnimationPlayer* p = qt::SlotPlayer(a.model->animator, kAnimatorBaseSlot);
    QT_ASSERT_TRUE(p != nullptr);
    if ((p->flags & (kPlayerLoops | kPlayerBlending)) != c.player_flags) QT_FAIL(c.label);
    if (p->blend_ticks != c.blend) QT_FAIL(c.label);
    if (p->length != 18000) QT_FAIL(c.label);
    QT_EXPECT_EQ(GuestPointer<const AnimationData>(p->joint_data)->information, a.animation_record + 12);
  }
}

QT_TEST(AgentRoutines, NoModelOrNoAnimation) {
  AgentWithModel a = NewAgentWithModel();
  const u16 none[] = {0xFFFF};
  a.object->ogis = Ids(none);
  SetAgentModelAndAnimation(a.agent, 0, 0, 1.0f);
  QT_EXPECT_EQ(a.model->model, 0u);
  QT_EXPECT_EQ(a.model->animator, 0u);
  // Slot 1 has a model but no animation: the base slot's animation stops over the blend.
  AgentWithModel b = NewAgentWithModel();
  SetAgentModelAndAnimation(b.agent, 0, 1, 0.0f);
  SetAgentModelAndAnimation(b.agent, 1, 0, 2.0f);
  const AnimationPlayer* p = qt::SlotPlayer(b.model->animator, kAnimatorBaseSlot);
  QT_ASSERT_TRUE(p != nullptr);
  QT_EXPECT_EQ(p->joint_data, 0u);  // a stop player
  QT_EXPECT_EQ(p->blend_ticks, 18000);
  // A slot without a model leaves the model given before as it was.
  AgentWithModel e = NewAgentWithModel();
  SetAgentModelAndAnimation(e.agent, 0, 1, 0.0f);
  const u32 animator = e.model->animator;
  const u16 no_model[] = {0xFFFF, 0xFFFF};
  e.object->ogis = Ids(no_model);
  SetAgentModelAndAnimation(e.agent, 1, 0, 1.0f);
  QT_EXPECT_EQ(e.model->model, e.ogi_record);
  QT_EXPECT_EQ(e.model->animator, animator);
  QT_EXPECT_NE(qt::SlotPlayer(animator, kAnimatorBaseSlot)->joint_data, 0u);  // still slot 0's
  // Without a model node, or without the game's resource set, nothing is made.
  AgentWithModel f = NewAgentWithModel();
  AgentContext(f.agent)->nodes.nodes[3] = nullptr;
  AgentContext(f.agent)->nodes.classes &= ~(1u << 3);
  const u32 items = qt::HeapItemsInUse();
  SetAgentModelAndAnimation(f.agent, 0, 0, 1.0f);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  AgentWithModel g = NewAgentWithModel();
  qr::guest::GameResourcesObjectPointer() = 0;
  SetAgentModelAndAnimation(g.agent, 0, 0, 1.0f);
  QT_EXPECT_EQ(g.model->model, 0u);
  QT_EXPECT_EQ(g.model->animator, 0u);
  // A time of 0 or less stops it at once.
  const f32 nows[] = {0.0f, -1.0f};
  for (f32 seconds : nows) {
    AgentWithModel d = NewAgentWithModel();
    SetAgentModelAndAnimation(d.agent, 0, 1, 0.0f);
    SetAgentModelAndAnimation(d.agent, 1, 0, seconds);
    const AnimationPlayer* stop = qt::SlotPlayer(d.model->animator, kAnimatorBaseSlot);
    QT_ASSERT_TRUE(stop != nullptr);
    QT_EXPECT_EQ(stop->joint_data, 0u);
    QT_EXPECT_EQ(stop->blend_ticks, 0);
  }
}

// Before anything else the instance's placement is brought up to date: a newer translation
// becomes the position; otherwise the position stays.
QT_TEST(AgentRoutines, TheSoundSlotBringsThePlacementUpToDate) {
  struct Case {
    const char* label;
    u64 flags;
    Vector4 position;
    u64 flags_after;
  } cases[] = {
      {"a newer translation", kPlaceTranslationNewer | kPlacePositionNewer | 8u, {5, 6, 7, 1}, 8u},
      {"an up-to-date position", 8u, {1, 2, 3, 1}, 8u},
  };
  for (const Case& c : cases) {
    AgentWithModel a = NewAgentWithModel();
    ObjectPlace* place = AgentContext(a.agent)->place;
    InitIdentityMatrix(&place->matrix);
    place->matrix.m[12] = 5;
    place->matrix.m[13] = 6;
    place->matrix.m[14] = 7;
    place->position = Vector4{1, 2, 3, 1};
    place->flags = c.flags;
    PlayAgentSoundSlot(a.agent, 0xFFFF, false);
    if (place->position.x != c.position.x || place->position.y != c.position.y ||
        place->position.z != c.position.z || place->position.w != c.position.w)
      QT_FAIL(c.label);
    if (place->flags != c.flags_after) QT_FAIL(c.label);
  }
}

// A started blend queues behind the base slot's playing animation; no blend, or one under a tick,
// replaces it.
QT_TEST(AgentRoutines, ABlendQueuesBehindThePlayingAnimation) {
  struct Case {
    const char* label;
    f32 seconds;
    bool queued;
  } cases[] = {{"a blend", 1.5f, true}, {"no blend", 0.0f, false}, {"a blend under a tick", 0.00005f, false}};
  for (const Case& c : cases) {
    AgentWithModel a = NewAgentWithModel();
    SetAgentModelAndAnimation(a.agent, 0, 1, 0.0f);
    const AnimationPlayer* first = qt::SlotPlayer(a.model->animator, kAnimatorBaseSlot);
    QT_ASSERT_TRUE(first != nullptr);
    SetAgentModelAndAnimation(a.agent, 0, 1, c.seconds);
    const AnimationPlayer* head = qt::SlotPlayer(a.model->animator, kAnimatorBaseSlot);
    if ((head == first) != c.queued) QT_FAIL(c.label);
    if (c.queued && head->next == 0) QT_FAIL(c.label);
  }
}

// The sound id of an agent's slot: the chain's root object's when the agent has a parent, else its
// own object's; then its further resource's; none of them: 0xFFFF.
QT_TEST(AgentRoutines, TheSoundIdOfASlot) {
  struct Case {
    const char* label;
    u16 slot;
    bool parent;
    u16 further;  // slot 1 of the further resource (0: no further resource)
    u16 id;
  } cases[] = {
      {"slot 0xFFFF", 0xFFFF, false, 9, 0xFFFF},
      {"the own object's, flag bit stripped", 0, false, 0, 0x0003},
      {"no sound, no further resource", 1, false, 0, 0xFFFF},
      {"the further resource's", 1, false, 9, 9},
      {"the further resource has none", 1, false, 0xFFFF, 0xFFFF},
      {"the root's, with a parent", 0, true, 0, 0x0044},
  };
  for (const Case& c : cases) {
    AgentWithModel a = NewAgentWithModel();
    const u16 sounds[] = {0x8003, 0xFFFF};
    a.object->sounds = Ids(sounds);
    Agent* parent = nullptr;
    if (c.parent) {
      parent = qt::NewTestAgent();
      GameObject* root = qt::NewRecord<GameObject>();
      const u16 root_sounds[] = {0x8044};
      root->sounds = Ids(root_sounds);
      parent->prototype.game_object = GuestAddress(root);
      a.agent->prototype.parent = &parent->prototype;
    }
    u32 further = 0;
    if (c.further != 0) {
      GameObject* record = qt::NewRecord<GameObject>();
      const u16 own[] = {0xFFFF, c.further};
      record->sounds = Ids(own);
      further = GuestAddress(record);
    }
    qt::SetNodeResource(&a.agent->prototype, further);
    if (AgentSoundId(a.agent, c.slot) != c.id) QT_FAIL(c.label);
  }
}

// The sound slots play through the game's sound requests: a tracked sound (loop limit 0 until
// stopped) when attached, else once (loop limit 1), heard by the agent itself in a chunk drawn
// this frame.
QT_TEST(AgentRoutines, SoundSlots) {
  struct Case {
    const char* label;
    u16 slot;
    bool attached;
    s32 may_attach;
    u32 further;  // sound 0 of the further resource
    u32 attached_calls, once_calls;
  } cases[] = {
      {"no slot", 0xFFFF, true, 1, 0, 0, 0},
      {"attached", 0, true, 1, 0, 1, 0},
      {"attached, not allowed", 0, true, 0, 0, 0, 1},
      {"once", 0, false, 1, 0, 0, 1},
      {"from the further resource", 1, false, 1, 0x0009, 0, 1},
      {"nowhere", 1, false, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    sound_test::FreshSound();
    AgentWithModel a = NewAgentWithModel();
    auto* set = GuestPointer<GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer());
    const u16 ids[] = {3, 9};
    for (u16 id : ids) qt::PutLoadedSound(set, id);
    const u16 sounds[] = {0x8003, 0xFFFF};
    a.object->sounds = Ids(sounds);
    u32 further = 0;
    if (c.further != 0) {
      GameObject* record = qt::NewRecord<GameObject>();
      const u16 own[] = {0xFFFF, static_cast<u16>(c.further)};
      record->sounds = Ids(own);
      further = GuestAddress(record);
    }
    qt::SetNodeResource(&a.agent->prototype, further);
    qt::SetReturn("AgentMayAttachSound", static_cast<u64>(c.may_attach));
    InstanceContext* context = AgentContext(a.agent);
    context->chunk = qt::NewRecord<ChunkData>();
    InitIdentityMatrix(&context->chunk->matrix);
    context->chunk->drawing_stamp = qr::guest::FrameCounter();
    InitIdentityMatrix(&context->place->matrix);
    qr::guest::SoundListener() = GuestAddress(AddReference(context));
    context->place->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    qt::ClearCalls();
    PlayAgentSoundSlot(a.agent, c.slot, c.attached);
    QT_ASSERT_EQ(qt::Calls("orve_audio_play_sound"), c.attached_calls + c.once_calls);
    // Only a sound found asks whether it may be attached.
    const bool asked = c.attached && c.attached_calls + c.once_calls != 0;
    if (qt::Calls("AgentMayAttachSound") != (asked ? 1u : 0u)) QT_FAIL(c.label);
    if (c.attached_calls + c.once_calls == 0) continue;
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 0), c.further != 0 ? c.further : 3u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 7), c.attached_calls != 0 ? 0u : 1u);
    if (c.attached_calls != 0) QT_EXPECT_EQ(a.agent->sound_voice, 0u);  // the first handle
    // Group 0, and the sound's own volume and pitch (-1).
    const u32 word = static_cast<u32>(qt::CallArg("orve_audio_play_sound", 0, 1));
    if (word >> 16 != 1u) QT_FAIL(c.label);
    const SoundVoice* voice = VoiceOfNumber(word & 0xFFFFu);
    QT_ASSERT_TRUE(voice != nullptr);
    if (voice->volume != -1.0f || voice->pitch_factor != -1.0f) QT_FAIL(c.label);
  }
}

// A node's sound slot: the root object's entry with its flag bit stripped, else the node's own
// object's; slot 0xFFFF and a slot neither has give 0xFFFF.
QT_TEST(AgentRoutines, SoundIdsOfNodes) {
  GameObject* root = qt::NewRecord<GameObject>();
  const u16 root_ids[] = {0x8123, 0xFFFF};
  root->sounds = Ids(root_ids);
  GameObject* own = qt::NewRecord<GameObject>();
  const u16 own_ids[] = {0x0001, 0x8044, 0xFFFF, 0x7FFF};
  own->sounds = Ids(own_ids);
  Agent* parent = qt::NewTestAgent();
  parent->prototype.game_object = GuestAddress(root);
  Agent* node = qt::NewTestAgent();
  node->prototype.game_object = GuestAddress(own);  // not read: the chain's root counts
  node->prototype.parent = &parent->prototype;
  struct Case {
    const char* label;
    u16 slot;
    bool has_own;
    u16 id;
  } cases[] = {
      {"the root's entry", 0, true, 0x0123},
      {"slot 0xFFFF", 0xFFFF, true, 0xFFFF},
      {"the root's 0xFFFF: the own object's", 1, true, 0x0044},
      {"past the root's count: the own object's", 3, true, 0x7FFF},
      {"the own object's 0xFFFF", 2, true, 0xFFFF},
      {"no own object", 1, false, 0xFFFF},
      {"past both counts", 9, true, 0xFFFF},
  };
  for (const Case& c : cases) {
    qt::SetNodeResource(&node->prototype, c.has_own ? GuestAddress(own) : 0u);
    if (GetSoundID(node, c.slot) != c.id) QT_FAIL(c.label);
  }
}
