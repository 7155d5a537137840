// The HUD modes the title's commands ask the flow for: the bottom text, the boss fight, the
// Thumpgrub mini-game and the cutscenes with the player held while they run.
#include "game/character/character_agent.h"
#include "game/character/resets_falls.h"
#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/flow/cutscene_skip_hooks.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/hud/hud_record.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"
#include "game/sound/sound_groups.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;

// Layout numbers of the modes in this file. HudLayout and ShowLayout take them, and each mode
// shows and hides the same number.
constexpr u32 kBottomTextLayout = 2;
constexpr u32 kMiniGameLayout = 33;
constexpr u32 kBossLayout = 34;
// The low four bits of GameProgress::state hold the running special mode: 0 for none, 1 for the
// boss, 2 for the mini-game. They form one field and not separate flags, so starting one mode
// replaces the other.
constexpr u32 kSpecialMode = 0xFu;
constexpr u32 kBoss = 1, kMiniGame = 2;

bool Playing(u8* controller) { return GameFlowState(controller) == gs::kPlaying; }
u32& Flags(u8* controller) { return ControllerField<u32>(controller, gc::kFlags); }

// Replaces the mode nibble and keeps the other bits of the state. `mode` is not masked, so it must
// fit in four bits.
void SetSpecialMode(GameProgress* p, u32 mode) { p->state = (p->state & ~kSpecialMode) | mode; }

// Only while `mode` runs: it ends and its layout hides over 0.25 s.
u32 EndSpecialMode(u8* controller, u32 mode, u32 layout) {
  GameProgress* p = ControllerProgress(controller);
  // Ending a mode that is not the running one changes nothing and returns 0, so a late end of the
  // boss fight can't stop a mini-game that has taken its place.
  if ((p->state & kSpecialMode) != mode) return 0;
  SetSpecialMode(p, 0);
  HideLayout(controller, layout, 0.25f);
  return 1;
}

constexpr u32 kCutsceneLayout = 0, kFadeLayout = 40;
// Bits of the controller's flags. Bit 0 is also the bit that ShowBottomText sets and
// HideBottomText tests.
constexpr u32 kFramingFlag = 1u, kCutsceneFlag3 = 1u << 3;
constexpr u32 kControlsNode = 11, kAgentNode = 12;
constexpr u32 kNoPartner = 6;  // character type: none
// Byte offsets into the agent, then into the part record that the agent points to at +16. They are
// used through Word(), so each one names a 32-bit field.
constexpr u32 kAgentParts = 16, kAgentFlags = 28, kAgentPartner = 176, kAgentMovement = 224;
constexpr u32 kPartKept = 20, kPartFlags = 28, kPartClassTable = 12;
constexpr u32 kNoResetWanted = 1u << 21, kPartKeptFlag = 1u << 22;
constexpr u32 kKeptBits = 0xFFu << 6;  // bits 6-13 of the part record's +20 survive a reset
// Entry 2 of the part record's class table (at +12): its reset, given 3.
constexpr ClassSlot<16, void(u32)> kPartReset{};

// Gives a reference, so callers both read and write guest memory through it. Address 0 has to be
// ruled out before the call.
u32& Word(u32 address) { return *GuestPointer<u32>(address); }

InstanceContext* CharacterOfType(u8* controller, u32 type) {
  // Types outside the slot table give null, so a type nibble taken from the mode word can be
  // passed in unchecked.
  if (type >= gc::kSlotCount) return nullptr;
  const u32 reference = ControllerField<u32>(controller, gc::kCharacterSlots + 4 * type);
  // The slot holds the address of a word, and that word holds the instance's address, hence the
  // two reads.
  return reference != 0 ? GuestPointer<InstanceContext>(Word(reference)) : nullptr;
}
u32 MainType(u8* controller) {
  // Bits 8-11 of the mode word are the main character's type and bits 12-15 its partner's. With
  // 0x6100 the main type is 1 and the partner is 6, which is kNoPartner.
  return (ControllerField<u32>(controller, gc::kModeWord) >> 8) & 15u;
}
u32 NodeAddress(InstanceContext* c, u32 kind) {
  return c != nullptr ? GuestAddress(GetGameNode_(&c->nodes, kind)) : 0;
}
// The agent's address is the word at +24 of the agent node. The result is 0 for a null instance, a
// missing node or an empty word, so callers need only one test.
u32 AgentOf(InstanceContext* c) {
  const u32 node = NodeAddress(c, kAgentNode);
  return node != 0 ? Word(node + 24) : 0;
}
// Puts bits 6-13 of `kept` into the agent's current part and leaves its other bits alone. With
// 0x2001 in the part and 0x0140 kept, the mask 0x3FC0 clears bit 13 and the result is 0x0141. The
// part is looked up again through the agent because a reset may have replaced it.
void KeepBits(u32 agent, u32 kept) {
  if (const u32 part = Word(agent + kAgentParts))
    Word(part + kPartKept) = (Word(part + kPartKept) & ~kKeptBits) | (kept & kKeptBits);
}

// The main character held: its agent's and controls node's hold bits set, its part reset unless
// the part asks for none (the kept flag and bits carried into the new part).
void GameController_HoldPlayer(u8* controller) {
  InstanceContext* c = CharacterOfType(controller, MainType(controller));
  const u32 agent = AgentOf(c);
  // Without an agent nothing is held, not even the controls node.
  if (agent == 0) return;
  Word(agent + kAgentFlags) |= 1u;
  if (const u32 controls = NodeAddress(c, kControlsNode)) Word(controls + 48) |= 1u;
  const u32 part = Word(agent + kAgentParts);
  if (part == 0) return;
  // Both words are read before the reset, since afterwards the agent may point to another part and
  // the old values would be lost.
  const u32 kept = Word(part + kPartKept);
  const u32 flags = Word(part + kPartFlags);
  if ((flags & kNoResetWanted) == 0) {
    CharacterAgent_Reset(GuestPointer<PlayableCharacterContext>(agent));
  }
  const u32 now = Word(agent + kAgentParts);
  // If the reset was skipped, `now` is the same part as before, and this line and KeepBits only
  // write back what is already there.
  if (now != 0 && (flags & kPartKeptFlag) != 0) Word(now + kPartFlags) |= kPartKeptFlag;
  KeepBits(agent, kept);
}

// The main character released; with `reset` its part ends (class slot 2 with 3) and is reset
// unless it asks for none. Every character but type 4 loses its instance's bit 19.
void GameController_ReleasePlayer(u8* controller, bool reset) {
  InstanceContext* c = CharacterOfType(controller, MainType(controller));
  if (const u32 agent = AgentOf(c)) {
    Word(agent + kAgentFlags) &= ~1u;
    if (const u32 controls = NodeAddress(c, kControlsNode)) Word(controls + 48) &= ~1u;
    if (const u32 part = Word(agent + kAgentParts)) {
      // Taken before the part ends, then written by KeepBits into whichever part the agent has
      // after the reset. Without a reset the same bits go back unchanged.
      const u32 kept = Word(part + kPartKept);
      if (reset && (Word(part + kPartFlags) & kNoResetWanted) == 0) {
        // The old part is ended while the agent still refers to it; only then does
        // CharacterAgent_Reset run.
        CallClassTableAt(GuestPointer<void>(part), kPartClassTable, kPartReset, 3u);
        CharacterAgent_Reset(GuestPointer<PlayableCharacterContext>(agent));
      }
      KeepBits(agent, kept);
    }
  }
  const u32 types[] = {0, 1, 2, 3, 5};
  for (u32 type : types) {
    if (InstanceContext* other = CharacterOfType(controller, type))
      Word(GuestAddress(other) + 4) &= ~(1u << 19);
  }
}

// Takes its duration in clock units and hands it straight to the widget controller, unlike
// ShowLayout, which is given seconds.
void ShowCutsceneLayout(u8* controller, s32 ticks) {
  WidgetController::Show(&ControllerHud(controller)->controller,
                         HudLayout(controller, kCutsceneLayout), ticks, 0);
}
void HideCutsceneLayout(u8* controller, s32 ticks) {
  WidgetController::Hide(&ControllerHud(controller)->controller,
                         HudLayout(controller, kCutsceneLayout), ticks, 0);
}

}  // namespace

// Does nothing for an instance without an agent or for an agent without a link. The link is a
// CoopLink shared by the pair, so the follower can find the leader through it.
void GameController_UnlinkCharacter(u8*, InstanceContext* instance) {
  const u32 agent = AgentOf(instance);
  if (agent == 0) return;
  const u32 partner = Word(agent + kAgentPartner);
  if (partner == 0) return;
  const u32 part = Word(agent + kAgentParts);
  // A following character unlinks its pair from the leading side.
  const bool follows = part != 0 && (Word(part + kPartFlags) & kPartKeptFlag) != 0;
  PlayableCharacterContext* unlinks =
      follows ? CharacterLink_Leader(GuestPointer<const CoopLink>(partner))
              : GuestPointer<PlayableCharacterContext>(agent);
  // The leader lookup can come back null, and then the pair is left as it is.
  if (unlinks != nullptr) CharacterAgent_Unlink(unlinks);
}

// Returns 0 in any state but title and playing. On the title only the framing flag and the layout
// change; from play the player is also held, the HUD cleared and the volumes faded.
u32 GameController_StartCutscene(u8* controller, s32 ticks) {
  // Read once, before the request below, so that both later branches follow the state the call
  // began in.
  const u32 state = GameFlowState(controller);
  if (state != gs::kTitle && state != gs::kPlaying) return 0;
  if (state == gs::kPlaying) RequestFlowState(controller, gs::kWatching);
  Flags(controller) = (Flags(controller) | kFramingFlag) & ~kCutsceneFlag3;
  if (state == gs::kTitle) {
    ShowCutsceneLayout(controller, ticks);
    return 1;
  }
  GameController_HoldPlayer(controller);
  const u32 mode = ControllerField<u32>(controller, gc::kModeWord);
  // HoldPlayer deals with the main character only; this loop stills the partner too. Type 6 means
  // there is no partner, and a type without an instance is skipped.
  const u32 pair[] = {(mode >> 8) & 15u, (mode >> 12) & 15u};
  for (u32 type : pair) {
    if (type == kNoPartner) continue;
    InstanceContext* c = CharacterOfType(controller, type);
    if (c == nullptr) continue;
    if (const u32 controls = NodeAddress(c, kControlsNode)) Word(controls + 24) = 0;
    if (const u32 agent = AgentOf(c)) {
      // Overwrites the agent's four movement floats with 0, 0, 0, 1, so no earlier movement stays
      // in them during the cutscene.
      const f32 still[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      for (u32 i = 0; i < 4; ++i) *GuestPointer<f32>(agent + kAgentMovement + 4 * i) = still[i];
    }
  }
  CreateStringFromChar(&ControllerField<GameString>(controller, gc::kBottomText), "");
  // Everything is hidden before the cutscene layout is shown. In the opposite order the hide of
  // all groups would take in the new layout as well.
  WidgetController::Hide(&ControllerHud(controller)->controller, kAllGroups, ticks, 0);
  ShowCutsceneLayout(controller, ticks);
  FadeToCutsceneVolumes();
  return 1;
}

// Returns 1 when a cutscene was ended, on the title or in the watching state. Any other state
// returns 0, though the player is released and the volumes are restored.
u32 GameController_EndCutscene(u8* controller, s32 ticks) {
  const u32 state = GameFlowState(controller);
  if (state == gs::kTitle) {
    Flags(controller) &= ~kFramingFlag;
    HideCutsceneLayout(controller, ticks);
    return 1;
  }
  if (state != gs::kWatching) {
    // Outside a cutscene the player is still let go, without the part's reset.
    GameController_ReleasePlayer(controller, false);
    FadeFromCutsceneVolumes();
    return 0;
  }
  // A skip in progress has to be closed here too, together with the fade layout.
  if (CutsceneSkipping() != 0) {
    EndCutsceneSkip();
    HideLayout(controller, kFadeLayout, 0.25f);
  }
  // Bit 0 is left alone on this path; the title branch above is the one that clears it.
  Flags(controller) &= ~kCutsceneFlag3;
  RequestFlowState(controller, gs::kStartingPlay);
  HideCutsceneLayout(controller, ticks);
  FadeFromCutsceneVolumes();
  GameController_ReleasePlayer(controller, true);
  return 1;
}

// Works only while playing, and returns 0 otherwise. The text is emptied and all groups are hidden
// first, so the bottom text layout is shown alone.
u32 GameController_ShowBottomText(u8* controller, s32 ticks) {
  if (!Playing(controller)) return 0;
  Flags(controller) |= 1u;
  CreateStringFromChar(&ControllerField<GameString>(controller, gc::kBottomText), "");
  WidgetController::Hide(&ControllerHud(controller)->controller, kAllGroups, ticks, 0);
  WidgetController::Show(&ControllerHud(controller)->controller,
                         HudLayout(controller, kBottomTextLayout), ticks, 0);
  return 1;
}

// Bit 0 of the flags is the only condition, and the flow state is not looked at. A second call
// finds the bit clear and returns 0 without touching the delay.
u32 GameController_HideBottomText(u8* controller, s32 ticks) {
  if ((Flags(controller) & 1u) == 0) return 0;
  ControllerField<s32>(controller, gc::kPlayingHudDelay) = ticks;
  Flags(controller) &= ~1u;
  WidgetController::Hide(&ControllerHud(controller)->controller,
                         HudLayout(controller, kBottomTextLayout), ticks, 0);
  return 1;
}

// The values and the mode are stored in any state, but the layout is shown at once only while
// playing.
u32 GameController_EnableBossMode(u8* controller, s32 maximum, const u16* id, f32 value) {
  GameProgress* p = ControllerProgress(controller);
  p->boss_value = value;
  SetSpecialMode(p, kBoss);
  const u32 m = static_cast<u32>(maximum) & 7u;
  // The maximum goes into two three-bit fields, bits 14-16 and 17-19. A maximum of 5 sets 0x14000
  // and 0xA0000, together 0xB4000. Only the low three bits are used, so 8 would be stored as 0.
  p->counters = (p->counters & ~(0x3Fu << 14)) | (m << 14) | (m << 17);
  RendererRelatedInGameController_SetHudIcon(ControllerHud(controller), 0, id);
  if (Playing(controller)) ShowLayout(controller, kBossLayout, 0.25f);
  return 1;
}

u32 GameController_ExitBossMode(u8* controller) {
  return EndSpecialMode(controller, kBoss, kBossLayout);
}

u32 GameController_StartThumpgrub(u8* controller, s32 ticks, s32 target, const u16* id) {
  GameProgress* p = ControllerProgress(controller);
  // Both the time left and the full time start at the same number of ticks.
  p->mini_game_time_left = ticks;
  p->mini_game_time = ticks;
  SetSpecialMode(p, kMiniGame);
  const u32 t = static_cast<u32>(target) & 63u;
  // Keeps the low 20 bits, which hold the lives and the boss fields, and writes the target into
  // bits 20-25 and 26-31. A target of 10 gives 0xA00000 and 0x28000000. Only six bits are used, so
  // 64 would be stored as 0.
  p->counters = (p->counters & 0xFFFFFu) | (t << 20) | (t << 26);
  RendererRelatedInGameController_SetHudIcon(ControllerHud(controller), 1, id);
  if (Playing(controller)) ShowLayout(controller, kMiniGameLayout, 0.25f);
  return 1;
}

u32 GameController_EndThumpgrub(u8* controller) {
  return EndSpecialMode(controller, kMiniGame, kMiniGameLayout);
}

QR_RETAIL_PORT(0x0017B6B8, GameController_UnlinkCharacter);
QR_RETAIL_PORT(0x00176B78, GameController_StartCutscene);
QR_RETAIL_PORT(0x00176CB8, GameController_EndCutscene);
QR_RETAIL_PORT(0x00178150, GameController_HoldPlayer);
QR_RETAIL_PORT(0x00178290, GameController_ReleasePlayer);
QR_RETAIL_PORT(0x00176DB0, GameController_ShowBottomText);
QR_RETAIL_PORT(0x0017BBE0, GameController_HideBottomText);
QR_RETAIL_PORT(0x00176E60, GameController_EnableBossMode);
QR_RETAIL_PORT(0x0017BC38, GameController_ExitBossMode);
QR_RETAIL_PORT(0x00176F50, GameController_StartThumpgrub);
QR_RETAIL_PORT(0x0017BCB8, GameController_EndThumpgrub);
