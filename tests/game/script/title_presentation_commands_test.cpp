// The title's bottom text, screen fade, cutscene, movie and credits commands, built by the factory
// and run on a kit game controller, with script texts the tests lay out in guest memory and the
// game flow's, the HUD's and the cutscene player's fakes.
#include "game/core/game_string.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/command_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/animation/cutscene_skip_kit.h"
#include "game/title/commands/presentation_commands.h"

namespace {

namespace gc = game_controller;
using qt::FloatToken;
using qt::Keyword;
using qt::Token;

using Scene = qt::TitleScene;
Scene NewScene(u32 state) {
  qr::guest::TicksToTime() = 9000.0f;
  Scene s = qt::NewTitleScene(0);
  qt::FieldAt<u64>(s.controller, gc::kStateWord) = static_cast<u64>(state) << 44;
  return s;
}
void Run(Scene& s, ScriptCommand* command) { qt::RunCommand(command, &s.agent->prototype.base); }

// Script texts "text 0", "text 1", ... of `count` lines.
void SetScriptTexts(u32 count) {
  u32* array = static_cast<u32*>(qt::ZeroedRecord(4 * count + 4));
  for (u32 i = 0; i < count; ++i) {
    char* text = static_cast<char*>(qt::ZeroedRecord(12));
    memcpy(text, "text ", 5);
    text[5] = static_cast<char>('0' + i / 10);
    text[6] = static_cast<char>('0' + i % 10);
    array[i] = GuestAddress(text);
  }
  qr::guest::ScriptTextCount() = count;
  qr::guest::ScriptTexts() = GuestAddress(array);
}
const char* BottomText(Scene& s) {
  const GameString& text = qt::FieldAt<GameString>(s.controller, gc::kBottomText);
  return text.text == 0 ? "" : GuestPointer<const char>(text.text);
}
const char* LastLine() {
  const u32 calls = qt::Calls("orve_system_kputs");
  return calls == 0 ? "" : GuestPointer<char>(static_cast<u32>(qt::CallArg("orve_system_kputs", calls - 1, 0)));
}

}  // namespace

// Text n with place, colour (1.0 is 192, 1.5 wraps to 32, alpha 128), scale 0.75 and time in ticks.
QT_TEST(TitlePresentationCommands, DisplayBottomText) {
  Scene s = NewScene(gc::kPlaying);
  SetScriptTexts(12);
  const ScriptToken tokens[] = {Token(233, 11),           FloatToken(0, 0.25f),   FloatToken(1, 0.5f),
                                FloatToken(13, 1.0f),     FloatToken(14, 1.5f),   FloatToken(15, 0.0f),
                                FloatToken(12, 2.0f)};
  Run(s, qt::NewCommand(603, tokens));
  QT_EXPECT_EQ(strcmp(BottomText(s), "text 11"), 0);
  QT_EXPECT_EQ(qt::FieldAt<u32>(s.controller, gc::kBottomTextColour), 0x800020C0u);
  QT_EXPECT_EQ(qt::FieldAt<f32>(s.controller, gc::kBottomTextPlace), 0.25f);
  QT_EXPECT_EQ(qt::FieldAt<f32>(s.controller, gc::kBottomTextPlace + 4), 0.5f);
  QT_EXPECT_EQ(qt::FieldAt<f32>(s.controller, gc::kBottomTextScale + 4), 0.75f);
  QT_EXPECT_EQ(qt::FieldAt<s32>(s.controller, gc::kBottomTextTicks), 18000);
}

// An index equal to the count shows the empty text and says so; nothing past the array is read.
QT_TEST(TitlePresentationCommands, TextPastTheCount) {
  Scene s = NewScene(gc::kPlaying);
  SetScriptTexts(3);
  const ScriptToken first = Token(233, 2);
  Run(s, qt::NewCommand(603, &first, 1));
  QT_EXPECT_EQ(strcmp(BottomText(s), "text 02"), 0);
  const ScriptToken past = Token(233, 3);
  Run(s, qt::NewCommand(603, &past, 1));
  QT_EXPECT_EQ(strcmp(BottomText(s), ""), 0);
  QT_EXPECT_EQ(strcmp(LastLine(), "[qr.mods] tolerated: a script shows text 3, the scripts' text file has 3 "
                                  "lines: shown empty\n"),
               0);
}

// The colour and place keywords: 243 white, 242 black, 239 green and blue, 244 the standard place.
QT_TEST(TitlePresentationCommands, ColourKeywords) {
  struct Case {
    const char* label;
    u32 keyword;
    u32 colour;
  } cases[] = {
      {"white", 243, 0x80C0C0C0u}, {"black", 242, 0x80000000u}, {"cyan", 239, 0x80C0C000u},
      {"magenta", 240, 0x80C000C0u}, {"yellow", 241, 0x8000C0C0u}, {"red", 236, 0x800000C0u},
  };
  SetScriptTexts(1);
  for (const Case& c : cases) {
    Scene s = NewScene(gc::kPlaying);
    const ScriptToken tokens[] = {Keyword(242), Keyword(c.keyword), Keyword(244)};
    Run(s, qt::NewCommand(603, tokens));
    if (qt::FieldAt<u32>(s.controller, gc::kBottomTextColour) != c.colour) QT_FAIL(c.label);
    if (qt::FieldAt<f32>(s.controller, gc::kBottomTextPlace + 4) != 0.92f) QT_FAIL(c.label);
  }
}

// The acting instance's type picks the text: 10 shows 40, 11 shows 52, -41 wraps to 0.
QT_TEST(TitlePresentationCommands, DisplayBottomTextInstance) {
  struct Case {
    s32 type;
    const char* text;
  } cases[] = {{10, "text 40"}, {11, "text 52"}, {-41, "text 00"}, {0, "text 30"}};
  SetScriptTexts(60);
  for (const Case& c : cases) {
    Scene s = NewScene(gc::kPlaying);
    const s32 ints[] = {c.type};
    s.agent->prototype.property_block =
        GuestAddress(qt::NewHolder(0, qt::NewPropsList({nullptr, 0}, {nullptr, 0}, {ints, 1})));
    const ScriptToken time = FloatToken(12, 1.0f);
    Run(s, qt::NewCommand(657, &time, 1));
    if (strcmp(BottomText(s), c.text) != 0) QT_FAIL(c.text);
    QT_EXPECT_EQ(qt::FieldAt<s32>(s.controller, gc::kBottomTextTicks), 9000);
  }
}

// Clear, show and hide: the empty text, and the layout calls with the time in ticks.
QT_TEST(TitlePresentationCommands, ClearShowHide) {
  Scene s = NewScene(gc::kPlaying);
  SetScriptTexts(1);
  Run(s, qt::NewCommand(603));
  QT_EXPECT_EQ(strcmp(BottomText(s), "text 00"), 0);
  Run(s, qt::NewCommand(608));
  QT_EXPECT_EQ(strcmp(BottomText(s), ""), 0);
  const ScriptToken time = FloatToken(12, 0.5f);
  Run(s, qt::NewCommand(619, &time, 1));
  Run(s, qt::NewCommand(620, &time, 1));
  QT_EXPECT_EQ(qt::FieldAt<u32>(s.controller, gc::kLayoutFlags) & 1u, 0u);  // shown, then hidden
  QT_EXPECT_EQ(qt::FieldAt<s32>(s.controller, gc::kLastLayoutHide), 4500);
}

// Directions 0 and 1 hide and show the fade groups; 2-7 change nothing, colour included; a colour
// token of magnitude at most 5e-5 gives no colour.
QT_TEST(TitlePresentationCommands, FadeoutScreen) {
  Scene s = NewScene(gc::kPlaying);
  qt::FieldAt<u64>(s.controller, gc::kFadeGroups) = 0x1234567800000009ull;
  // The HUD's widgets of fade groups 3 and 35 and of group 1, outside the mask.
  u8* hud = s.controller + gc::kHud;
  Widget* low = qt::WatchGroup(hud, 3);
  Widget* high = qt::WatchGroup(hud, 35);
  Widget* other = qt::WatchGroup(hud, 1);
  qr::guest::Colors()[0] = 0xAABBCCDDu;
  const ScriptToken show[] = {Keyword(21), FloatToken(12, 1.0f), FloatToken(13, 1.0f), FloatToken(15, 0.5f)};
  Run(s, qt::NewCommand(602, show));
  QT_EXPECT_EQ(qt::PendingState(low), widget_state::kAppearing);
  QT_EXPECT_EQ(qt::PendingState(high), widget_state::kAppearing);
  QT_EXPECT_EQ(high->duration, 9000);
  QT_EXPECT_EQ(qt::PendingState(other), 0xFFu);
  QT_EXPECT_EQ(qt::FieldAt<u32>(s.controller, gc::kFadeColour), 0x806000C0u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(s.controller, gc::kSecondFadeColour), 0xAABBCCDDu);

  high->state = widget_state::kShown;  // shown: the hide takes its duration unchanged
  const ScriptToken faint[] = {Keyword(20), FloatToken(12, 2.0f), FloatToken(14, 5e-5f)};
  Run(s, qt::NewCommand(602, faint));
  QT_EXPECT_EQ(qt::PendingState(high), widget_state::kDisappearing);
  QT_EXPECT_EQ(high->duration, 18000);
  QT_EXPECT_EQ(qt::FieldAt<u32>(s.controller, gc::kFadeColour), 0x806000C0u);

  ScriptCommand* odd = qt::NewCommand(602, show);
  Payload<u32>(odd, 12) = (Payload<u32>(odd, 12) & ~7u) | 5u;
  Payload<f32>(odd, 28) = 1.0f;
  const u32 before = high->state;
  Run(s, odd);
  QT_EXPECT_EQ(high->state, before);
  QT_EXPECT_EQ(high->duration, 18000);
  QT_EXPECT_EQ(qt::FieldAt<u32>(s.controller, gc::kFadeColour), 0x806000C0u);
}

// Start and end halve their time (the cutscene framing shown or hidden over it); a start in
// Playing forgets the agents first, in Watching only notes director and site, elsewhere neither.
// The flow frames the cutscene in Playing and on the title, and ends it in Watching and on the
// title.
QT_TEST(TitlePresentationCommands, Cutscenes) {
  struct Case {
    u32 state;
    u32 forgets, notes;
    bool start_shows, end_hides;
  } cases[] = {{gc::kPlaying, 1, 1, true, false}, {gc::kWatching, 0, 1, false, true}, {gc::kTitle, 0, 0, true, true}};
  for (const Case& c : cases) {
    Scene s = NewScene(c.state);
    qt::FieldAt<u64>(s.controller, gc::kCutsceneGroups) = 1ull << 5;
    Widget* framing = qt::WatchGroup(s.controller + gc::kHud, 5);
    InstanceContext* earlier = qt::NewRecord<InstanceContext>();
    qt::RecordCutscene(earlier);
    const ScriptToken time = FloatToken(12, 2.0f);
    Run(s, qt::NewCommand(589, &time, 1));
    QT_EXPECT_EQ(qt::PendingState(framing), c.start_shows ? widget_state::kAppearing : 0xFFu);
    if (c.start_shows) QT_EXPECT_EQ(framing->duration, 9000);
    // The earlier cutscene's agent is forgotten; the director joins the agents.
    QT_EXPECT_EQ(IsSkipAgent(GuestAddress(earlier)), c.forgets == 0);
    QT_EXPECT_EQ(IsSkipAgent(qt::FieldAt<u32>(s.agent, 0)), c.notes != 0);
    framing->state = widget_state::kShown;  // shown: the hide takes its duration unchanged
    Run(s, qt::NewCommand(590, &time, 1));
    QT_EXPECT_EQ(qt::PendingState(framing), c.end_hides ? widget_state::kDisappearing : 0xFFu);
    if (c.end_hides) QT_EXPECT_EQ(framing->duration, 9000);
  }
}

// The movie's time is not halved; its number comes from the tagged value. Credits in Credits
// leave the state word.
QT_TEST(TitlePresentationCommands, MovieAndCredits) {
  Scene s = NewScene(gc::kPlaying);
  const ScriptToken tokens[] = {Token(195, 7), FloatToken(12, 2.0f)};
  Run(s, qt::NewCommand(634, tokens));
  QT_EXPECT_EQ(qt::FieldAt<u32>(s.controller, gc::kMovieTicks), 18000u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(s.controller, gc::kMovieNumber), 7u);
  QT_EXPECT_EQ(qt::FieldAt<u64>(s.controller, gc::kStateWord) >> 50 & 0x3F, u64{gc::kMovie});

  Run(s, qt::NewCommand(654));
  QT_EXPECT_EQ(qt::FieldAt<u64>(s.controller, gc::kStateWord) >> 50 & 0x3F, u64{gc::kCredits});
  Scene credits = NewScene(gc::kCredits);
  const u64 before = qt::FieldAt<u64>(credits.controller, gc::kStateWord);
  Run(credits, qt::NewCommand(654));
  QT_EXPECT_EQ(qt::FieldAt<u64>(credits.controller, gc::kStateWord), before);
}
