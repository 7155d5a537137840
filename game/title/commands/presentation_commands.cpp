// The bottom text, screen fade, cutscene, movie and credits commands. A text index past the
// current language's script texts shows an empty text (a mod's scripts may name lines its text
// file lacks); times convert to ticks through the one float-to-int helper.
#include "game/title/commands/presentation_commands.h"

#include "game/core/game_string.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/flow/game_controller.h"
#include "game/hud/hud_record.h"
#include "game/instances/instance_placement.h"
#include "game/instances/object_node.h"
#include "game/instances/props_holder.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/script/behaviour_runner.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/title/commands/character_slots.h"

namespace {

namespace gc = game_controller;

// Runs the script commands that drive on-screen text, fades, cutscenes, movies and credits.
// Parsers copy token values into the payload, mostly as raw float bits, and the Execute functions
// later convert seconds to ticks and colours to bytes. All the effects go through the game
// controller record, which each Execute fetches anew, doing nothing when there is none. Both text
// commands share ShowScriptText and ParseTextTokens, and must pass the two the same base offset.
constexpr u32 kFadeDirectionMask = 7;
constexpr u32 kFadeColourGiven = 1u << 3;
constexpr f32 kColourTokenFloor = 5e-5f;  // a colour token at most this large gives no colour

template <typename T>
T& Field(u8* controller, u32 offset) {
  return *reinterpret_cast<T*>(controller + offset);
}
RendererRelatedInGameController* Hud(u8* controller) {
  return reinterpret_cast<RendererRelatedInGameController*>(controller + gc::kHud);
}
// The guest's factor multiplies the seconds, so here it acts as ticks per second, whatever its
// name suggests.
s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }
// Full intensity is 192, not 255: 1.0 gives 0xC0 and 0.5 gives 0x60. There is no clamp, only the
// low byte is kept, so components up to about 1.33 fit.
u32 ColourByte(f32 component) { return static_cast<u32>(FloatToInt(component * 192.0f)) & 0xFFu; }
const char* EmptyText() { return reinterpret_cast<const char*>(qr::guest::EmptyScriptText()); }

// Script text n of the current language; past the count the tolerated line and the empty text.
const char* ScriptText(u32 n) {
  const u32 count = qr::guest::ScriptTextCount();
  // The table holds guest addresses, so an entry needs a second translation before it can be read
  // as text. The unsigned comparison also sends a negative number to the empty text.
  if (n < count) return GuestPointer<const char>(GuestPointer<u32>(qr::guest::ScriptTexts())[n]);
  SayLine()
      .Text("[qr.mods] tolerated: a script shows text ")
      .Decimal(n)
      .Text(", the scripts' text file has ")
      .Decimal(count)
      .Text(" lines: shown empty")
      .Say();
  return EmptyText();
}

// The bottom text := text n with the payload's place (at `base`), colour and time.
void ShowScriptText(u8* controller, ScriptCommand* command, u32 n, u32 base) {
  // From the base the payload holds x, y, red, green, blue and seconds, four bytes each. The base
  // is 16 for command 603, whose text number sits at +12, and 12 for command 657, which has no
  // stored number.
  const u32 colour = MakeColour(Payload<f32>(command, base + 8), Payload<f32>(command, base + 12),
                                      Payload<f32>(command, base + 16));
  CreateStringFromChar(&Field<GameString>(controller, gc::kBottomText), ScriptText(n));
  Field<f32>(controller, gc::kBottomTextScale) = 0.75f;
  Field<f32>(controller, gc::kBottomTextScale + 4) = 0.75f;
  Field<f32>(controller, gc::kBottomTextPlace) = Payload<f32>(command, base);
  Field<f32>(controller, gc::kBottomTextPlace + 4) = Payload<f32>(command, base + 4);
  Field<u32>(controller, gc::kBottomTextColour) = colour;
  Field<s32>(controller, gc::kBottomTextTicks) = Ticks(Payload<f32>(command, base + 20));
}

// The bottom-text tokens from `base` (place x, y, red, green, blue, time) and the colour keywords.
void ParseTextTokens(ScriptCommand* command, TokenListRef* tokens, u32 base) {
  // The place is reset, while colour and time keep what the payload held until a token changes
  // them.
  Payload<f32>(command, base) = 0.0f;
  Payload<f32>(command, base + 4) = 0.0f;
  ForEachToken(tokens, [&](const ScriptToken* t) {
    f32* red = &Payload<f32>(command, base + 8);
    f32* green = red + 1;
    f32* blue = red + 2;
    // Numeric tokens are copied bit for bit and read back as floats, so they must already hold
    // floats.
    if (t->key == 0) {
      Payload<u32>(command, base) = t->value;
    } else if (t->key == 1) {
      Payload<u32>(command, base + 4) = t->value;
    } else if (t->key >= 13 && t->key <= 15) {
      // Keys 13, 14 and 15 are red, green and blue; with base 16, key 14 writes +28.
      Payload<u32>(command, base + 8 + 4 * (t->key - 13u)) = t->value;
    } else if (t->key == 12) {
      Payload<u32>(command, base + 20) = t->value;
    } else if (t->key == kTokenDesignatorKey && t->kind == kTokenDesignator) {
      const u32 k = t->value;
      // Each colour keyword raises its own channels to 1.0 and leaves the rest alone, so keywords
      // add up: 236 followed by 237 gives red and green together, the same as 241. Only 242 brings
      // channels back to zero.
      if (k == 236 || k == 240 || k == 241 || k == 243) *red = 1.0f;
      if (k == 237 || k == 239 || k == 241 || k == 243) *green = 1.0f;
      if (k == 238 || k == 239 || k == 240 || k == 243) *blue = 1.0f;
      if (k == 242) *red = *green = *blue = 0.0f;
      // A preset place, horizontally at the middle and near 1.0 vertically. Place tokens that
      // follow still override it.
      if (k == 244) {
        Payload<f32>(command, base) = 0.5f;
        Payload<f32>(command, base + 4) = 0.92f;
      }
    }
  });
}

void ParseSeconds(ScriptCommand* command, TokenListRef* tokens, u32 offset) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    // Later time tokens replace earlier ones. Without any, the payload keeps its previous value.
    if (t->key == 12) Payload<u32>(command, offset) = t->value;
  });
}

}  // namespace

u32 MakeColour(f32 red, f32 green, f32 blue) {
  // Red is the lowest byte and the top byte is fixed at 0x80: (1.0, 0.5, 0.0) gives 0x800060C0.
  return ColourByte(red) | ColourByte(green) << 8 | ColourByte(blue) << 16 | 128u << 24;
}
QR_RETAIL_PORT(0x11BEA0, MakeColour);

void Cmd603_DisplayBottomText_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                      ExecutionState*) {
  if (u8* controller = GameControllerRecord())
    ShowScriptText(controller, command, Payload<u32>(command, 12), 16);
}
void Cmd603_DisplayBottomText_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseTextTokens(command, tokens, 16);
  // A second pass over the same list picks up the text number, which the shared reader skips
  // because command 657 takes its number from the instance instead.
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 233) Payload<u32>(command, 12) = t->value;
  });
}

void Cmd657_DisplayBottomTextInstance_Execute(ScriptCommand* command, TimeClock*,
                                              BehaviourRunner* runner, ExecutionState*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  const auto* props =
      GuestPointer<InstancePropsHolderBase>(AsObjectNode(runner->agent)->prototype.property_block);
  // Unsigned, as the game compares: a negative type lands on the lower texts or past the count.
  const u32 type = static_cast<u32>(GetInstanceIntProp(props, 0));
  // Types 0 to 10 show texts 30 to 40, and types from 11 up start at text 52. The addition wraps:
  // -1 becomes text 40, while -42 ends past any real count and shows the empty text.
  ShowScriptText(controller, command, type <= 10 ? type + 30 : type + 41, 12);
}
void Cmd657_DisplayBottomTextInstance_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseTextTokens(command, tokens, 12);
}

void Cmd608_ClearBottomText_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {
  if (u8* controller = GameControllerRecord())
    CreateStringFromChar(&Field<GameString>(controller, gc::kBottomText), EmptyText());
}

void Cmd619_ShowBottomText_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                   ExecutionState*) {
  if (u8* controller = GameControllerRecord()) {
    // Passes on a duration only. The text itself is whatever an earlier command left in the
    // controller.
    GameController_ShowBottomText(controller, Ticks(Payload<f32>(command, 12)));
  }
}
void Cmd619_ShowBottomText_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseSeconds(command, tokens, 12);
}

void Cmd620_HideBottomText_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                   ExecutionState*) {
  if (u8* controller = GameControllerRecord()) {
    GameController_HideBottomText(controller, Ticks(Payload<f32>(command, 12)));
  }
}
void Cmd620_HideBottomText_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseSeconds(command, tokens, 12);
}

void Cmd602_FadeoutScreen_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                  ExecutionState*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  const u32 r = ColourByte(Payload<f32>(command, 24));
  const u32 g = ColourByte(Payload<f32>(command, 28));
  const u32 b = ColourByte(Payload<f32>(command, 32));
  const u32 flags = Payload<u32>(command, 12);
  const u32 direction = flags & kFadeDirectionMask;
  // Directions other than 0 and 1 leave before anything is changed, the colours included.
  if (direction > 1) return;
  const u64 groups = Field<u64>(controller, gc::kFadeGroups);
  const s32 ticks = Ticks(Payload<f32>(command, 16));
  // Direction 1 shows the fade groups and 0 hides them, both over the same number of ticks.
  if (direction == 1) {
    WidgetController::Show(&Hud(controller)->controller, groups, ticks, 0);
  } else {
    WidgetController::Hide(&Hud(controller)->controller, groups, ticks, 0);
  }
  // Without a given colour the fade keeps the colours already in the controller.
  if ((flags & kFadeColourGiven) == 0) return;
  Field<u32>(controller, gc::kSecondFadeColour) = qr::guest::Colors()[0];
  // The same byte order as MakeColour, with red lowest and 0x80 on top.
  Field<u32>(controller, gc::kFadeColour) = 0x80000000u | b << 16 | g << 8 | r;
}
void Cmd602_FadeoutScreen_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  u32& flags = Payload<u32>(command, 12);
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (IsKeyword(t, 20)) {
      // Changes the direction bits alone, so a colour flag set by an earlier token survives.
      flags &= ~kFadeDirectionMask;
    } else if (IsKeyword(t, 21)) {
      flags = (flags & ~kFadeDirectionMask) | 1u;
    } else if (t->key == 12) {
      Payload<u32>(command, 16) = t->value;
    } else if (t->key >= 13 && t->key <= 15) {
      Payload<u32>(command, 24 + 4 * (t->key - 13u)) = t->value;
      const f32 v = TokenFloat(t);
      // One channel beyond the floor is enough to make the whole triple count, so (0, 0, 0.5) is a
      // given colour. All zeros set no flag, and black is therefore not applied as a colour.
      if (v > kColourTokenFloor || v < -kColourTokenFloor) flags |= kFadeColourGiven;
    }
  });
}

void Cmd589_CutsceneStart_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  // Read once before the cutscene starts, so the tests below judge the state in which the command
  // ran, even if the start changes it.
  const u32 state = GameFlowState(controller);
  // Agents are forgotten only when coming from play. A start while already watching keeps those
  // noted so far.
  if (state == gc::kPlaying) ForgetCutsceneAgents();
  // Half of the scripted time is passed on: 2.0 seconds become the ticks of 1.0 second. Command
  // 590 halves its time the same way, so keep the two in step.
  GameController_StartCutscene(controller, Ticks(Payload<f32>(command, 12) * 0.5f));
  // In other states the cutscene has still been started, but no director or site is noted.
  if (state != gc::kPlaying && state != gc::kWatching) return;
  NoteCutsceneDirector(character_slots::AgentInstance(runner));
  NoteCutsceneSite(runner);
}
void Cmd589_CutsceneStart_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseSeconds(command, tokens, 12);
}

void Cmd590_CutsceneEnd_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner*,
                                ExecutionState*) {
  if (u8* controller = GameControllerRecord()) {
    GameController_EndCutscene(controller, Ticks(Payload<f32>(command, 12) * 0.5f));
  }
}
void Cmd590_CutsceneEnd_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ParseSeconds(command, tokens, 12);
}

void Cmd634_PlayMovie_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  u8* controller = GameControllerRecord();
  if (controller == nullptr) return;
  // The movie number is resolved at execution, against the running agent's properties, so one
  // command can give different numbers for different agents.
  const s32 number =
      GetTaggedInt(&Payload<TaggedValue>(command, 12), PacketProperties(runner->agent));
  GameController_RequestMovie(controller, Ticks(Payload<f32>(command, 16)), number);
}
void Cmd634_PlayMovie_ParseTokens(ScriptCommand* command, TokenListRef* tokens) {
  ForEachToken(tokens, [&](const ScriptToken* t) {
    if (t->key == 12) {
      Payload<u32>(command, 16) = t->value;
    } else if (t->key == 195 || (t->key == kTokenDesignatorKey && t->kind == 1)) {
      ParseTaggedValueAs(t, &Payload<TaggedValue>(command, 12), kTaggedInt);
    }
  });
}

void Cmd654_PlayCredits_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*) {
  if (u8* controller = GameControllerRecord()) GameController_PlayCredits(controller);
}

QR_TITLE_COMMAND_CLASS_TABLE(Cmd603_DisplayBottomText, &Cmd603_DisplayBottomText_Execute,
                             &Cmd603_DisplayBottomText_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd657_DisplayBottomTextInstance,
                             &Cmd657_DisplayBottomTextInstance_Execute,
                             &Cmd657_DisplayBottomTextInstance_ParseTokens);
// Registered without a parser, since its Execute reads nothing from the payload; the credits
// command below is the same.
QR_TITLE_COMMAND_CLASS_TABLE(Cmd608_ClearBottomText, &Cmd608_ClearBottomText_Execute);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd619_ShowBottomText, &Cmd619_ShowBottomText_Execute,
                             &Cmd619_ShowBottomText_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd620_HideBottomText, &Cmd620_HideBottomText_Execute,
                             &Cmd620_HideBottomText_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd602_FadeoutScreen, &Cmd602_FadeoutScreen_Execute,
                             &Cmd602_FadeoutScreen_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd589_CutsceneStart, &Cmd589_CutsceneStart_Execute,
                             &Cmd589_CutsceneStart_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd590_CutsceneEnd, &Cmd590_CutsceneEnd_Execute,
                             &Cmd590_CutsceneEnd_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd634_PlayMovie, &Cmd634_PlayMovie_Execute,
                             &Cmd634_PlayMovie_ParseTokens);
QR_TITLE_COMMAND_CLASS_TABLE(Cmd654_PlayCredits, &Cmd654_PlayCredits_Execute);
