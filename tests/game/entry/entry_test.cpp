// The top of the game: the run state's requests, the command line, the game context's
// construction and start, its frame hooks and language hook, and the main loop.
#include "game/camera/camera_subtypes.h"
#include "game/camera/main_camera.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/run_state.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/game_context.h"
#include "game/flow/game_controller.h"
#include "game/flow/main_loop.h"
#include "game/flow/save_messages.h"
#include "game/graphics/graphics_table.h"
#include "game/guest_map.h"
#include "game/guest_map_frontend.h"
#include "game/instances/game_node.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/object_builder.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_streaming.h"
#include "game/physics/contact_set.h"
#include "game/render/renderer_controller.h"
#include "game/script/script_factories.h"
#include "game/sound/game_pads.h"
#include "game/sound/music.h"
#include "game/sound/sound_core.h"
#include "game/sound/movie_controller.h"
#include "game/testkit/builders.h"
#include "game/testkit/flow/controller_kit.h"
#include "game/testkit/hud/hud_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"

namespace {

char* GuestText(const char* text) {
  const u32 n = static_cast<u32>(strlen(text));
  char* copy = static_cast<char*>(MemoryAllocate(n + 1));
  memcpy(copy, text, n + 1);
  return copy;
}

// A context made from the arguments (entry 0 the program's name, never read).
GameContext* ContextWith(const char* argument) {
  const u32 arguments[] = {GuestAddress(GuestText("rb")), GuestAddress(GuestText(argument))};
  return CreateGameContext(2, arguments);
}

const char* BatchName(const GameContext* c) { return c->batch_name.text != 0 ? TextOf(&c->batch_name) : ""; }

}  // namespace

// A pause and a resume before the next frame step cancel out; a request of the other kind takes a
// pending one back; a request of the settled kind changes nothing.
QT_TEST(RunState, Requests) {
  struct Case {
    u32 before;
    const char* requests;  // P pause, R resume
    u32 after;
  };
  const Case cases[] = {{kRunRunning, "PR", kRunRunning},
                        {kRunResumeRequested, "P", kRunPaused},
                        {kRunRunning, "R", kRunRunning},
                        {kRunPaused, "P", kRunPaused},
                        {kRunRunning, "P", kRunPauseRequested},
                        {kRunPaused, "R", kRunResumeRequested},
                        {kRunPauseRequested, "R", kRunRunning},
                        {kRunBoot, "PR", kRunBoot},
                        {kRunExit, "PR", kRunExit}};
  for (const Case& c : cases) {
    qr::guest::GameState() = c.before;
    for (const char* r = c.requests; *r != '\0'; ++r) *r == 'P' ? PauseGame() : ResumeGame();
    QT_EXPECT_EQ(qr::guest::GameState(), c.after);
  }
}

// Runs of separators count as one; every token is ended in place; entry 0 is left alone.
QT_TEST(CommandLine, Tokens) {
  char* text = GuestText(" a\tb  c ");
  u32 array[kMaxArguments + 1];
  for (u32& entry : array) entry = 0xDEADu;
  QT_ASSERT_EQ(SplitCommandLine(GuestAddress(text), array), 4);
  QT_EXPECT_EQ(array[0], 0xDEADu);
  const char* tokens[] = {"a", "b", "c"};
  for (u32 i = 0; i < 3; ++i) QT_EXPECT_EQ(strcmp(GuestPointer<const char>(array[i + 1]), tokens[i]), 0);
  QT_EXPECT_EQ(array[4], 0xDEADu);
  QT_EXPECT_EQ(SplitCommandLine(0, array), 1);
  QT_EXPECT_EQ(SplitCommandLine(GuestAddress(GuestText(" \t\r\n")), array), 1);
}

// The text is outside input: tokens past the 255th are dropped and the array is not written past
// its 256 entries; a text that runs to the end of memory without a NUL gives no token there.
QT_TEST(CommandLine, BoundedTokens) {
  char* text = static_cast<char*>(MemoryAllocate(2 * 300 + 1));
  for (u32 i = 0; i < 300; ++i) {
    text[2 * i] = 'x';
    text[2 * i + 1] = ' ';
  }
  text[600] = '\0';
  u32 array[kMaxArguments + 1];
  array[kMaxArguments] = 0xDEADu;
  QT_EXPECT_EQ(SplitCommandLine(GuestAddress(text), array), static_cast<s32>(kMaxArguments));
  QT_EXPECT_EQ(array[kMaxArguments], 0xDEADu);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(array[255]), "x"), 0);

  const u32 end = qr::guest::kMemorySize - 5;
  memcpy(GuestPointer<char>(end), "ab cd", 5);
  QT_EXPECT_EQ(SplitCommandLine(end, array), 2);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(array[1]), "ab"), 0);
  QT_EXPECT_EQ(SplitCommandLine(qr::guest::kMemorySize, array), 1);
  // Separators up to the end of memory: the scan stops at its last byte.
  memcpy(GuestPointer<char>(qr::guest::kMemorySize - 4), "ab \t", 4);
  QT_EXPECT_EQ(SplitCommandLine(qr::guest::kMemorySize - 4, array), 2);
}

// The context is made once: a second call returns it whatever the arguments. With no arguments
// the retail text is read.
QT_TEST(CommandLine, OneContext) {
  qt::FillCasingTable();
  qr::guest::CommandLineText() = GuestAddress(GuestText("x Rb batch=one"));
  GameContext* first = ParseArguments(1, nullptr);
  QT_ASSERT_NE(first, nullptr);
  QT_EXPECT_EQ(qr::guest::MainGameContext(), GuestAddress(first));
  QT_EXPECT_NE(first->flags & context_flag::kDefaultFromFile, 0u);
  QT_EXPECT_EQ(strcmp(BatchName(first), "ONE"), 0);
  const u32 arguments[] = {0, GuestAddress(GuestText("batch=two"))};
  QT_EXPECT_EQ(ParseArguments(2, arguments), first);
  QT_EXPECT_EQ(strcmp(BatchName(first), "ONE"), 0);
}

// More than one argument: the context is made from those given (from entry 1 on), not from the
// retail text.
QT_TEST(CommandLine, GivenArguments) {
  qt::FillCasingTable();
  const struct {
    s32 argc;
    const char* batch;
  } cases[] = {{2, "GIVEN"}, {3, "LAST"}};
  for (const auto& c : cases) {
    qr::guest::MainGameContext() = 0;
    qr::guest::CommandLineText() = GuestAddress(GuestText("x batch=retail"));
    const u32 arguments[] = {0, GuestAddress(GuestText("batch=given")),
                             GuestAddress(GuestText("batch=last"))};
    GameContext* made = ParseArguments(c.argc, arguments);
    QT_ASSERT_NE(made, nullptr);
    if (strcmp(BatchName(made), c.batch) != 0) QT_FAIL(c.batch);
  }
}

// RB in either case, alone or followed by more, sets the default-from-file flag; BATCH= keeps
// the rest in upper case; anything else is ignored, and so is the program's name in entry 0.
QT_TEST(GameContext, Options) {
  struct Case {
    const char* argument;
    bool rb;
    const char* batch;
  };
  const Case cases[] = {{"rb", true, ""},
                        {"RBX", true, ""},
                        {"rB", true, ""},
                        {"r", false, ""},
                        {"batch=level1", false, "LEVEL1"},
                        {"BATCH", false, ""},
                        {"BATCHXlevel", false, ""},
                        {"Batch=", false, ""},
                        {"batch=a1_b", false, "A1_B"}};
  qt::FillCasingTable();
  for (const Case& c : cases) {
    GameContext* context = ContextWith(c.argument);
    QT_ASSERT_NE(context, nullptr);
    QT_EXPECT_EQ((context->flags & context_flag::kDefaultFromFile) != 0, c.rb);
    QT_EXPECT_EQ(strcmp(BatchName(context), c.batch), 0);
  }
}

// The construction: the title's class table, the flag, the preload array of 10 with its count,
// the rate words and the ten builders registered.
QT_TEST(GameContext, Construction) {
  const u32 none[] = {0};
  GameContext* c = CreateGameContext(1, none);
  QT_ASSERT_NE(c, nullptr);
  QT_EXPECT_EQ(c->base.table, qr::guest::kGameContextMethods);
  QT_EXPECT_EQ(c->flags, context_flag::kConstructed);
  QT_EXPECT_EQ(c->preload_count, 0);
  QT_EXPECT_EQ(c->preload_capacity, 10);
  QT_ASSERT_NE(c->preload_names, 0u);
  QT_EXPECT_EQ(*GuestPointer<u32>(c->preload_names - 16), 10u);
  QT_EXPECT_EQ(c->first_rate_word, 100u);
  QT_EXPECT_EQ(c->second_rate_word, 100u);
  QT_EXPECT_EQ(c->controller, 0u);
  QT_EXPECT_EQ(c->builders[0].table, 0x303628u);
  QT_EXPECT_EQ(c->more_builders[2].table, 0x3069D0u);
  const ObjectBuilderList* list = GetObjectBuilderList();
  QT_ASSERT_NE(list, nullptr);
  u32 registered = 0;
  for (u32 at = list->last; at != 0 && registered < 20; at = GuestPointer<ObjectBuilderNode>(at)->previous)
    ++registered;
  // The ten retail builders, the model kinds' builder, the camera subtypes' builder and the script
  // factories' two, which are asked first: a command and a condition read find their factory
  // whatever the retail builders' tables hold.
  QT_EXPECT_EQ(registered, 14u);
  const auto* newest = GuestPointer<ObjectBuilderNode>(list->last);
  QT_ASSERT_NE(newest, nullptr);
  const auto* conditions = GuestPointer<ObjectBuilder>(newest->value);
  const auto* older = GuestPointer<ObjectBuilderNode>(newest->previous);
  const auto* commands = GuestPointer<ObjectBuilder>(older->value);
  const u32 condition = CallClassTable(conditions, kBuilderBuildSlot, 0u, kBuildCondition);
  const u32 command = CallClassTable(commands, kBuilderBuildSlot, 11u, kBuildCommand);
  QT_EXPECT_NE(condition, 0u);
  QT_EXPECT_NE(command, 0u);
  QT_EXPECT_EQ(CallClassTable(conditions, kBuilderBuildSlot, 11u, kBuildCommand), 0u);
  // Through the chain as a script read asks it: a command and a condition of the crate's script.
  auto* made = GuestPointer<ScriptCommand>(BuildObject(list, 44, kBuildCommand));
  QT_ASSERT_TRUE(made != nullptr);
  QT_EXPECT_EQ(made->table, qr::guest::kCmd44_SetCollisionsMethods);
  auto* asked = GuestPointer<ScriptCondition>(BuildObject(list, 624, kBuildCondition));
  QT_ASSERT_TRUE(asked != nullptr);
  QT_EXPECT_EQ(asked->table, qr::guest::kCond624_GameFlags44Is12Methods);
  // A model node asked of the chain comes from the model kinds' builder.
  auto* model_node = GuestPointer<GameNode>(BuildObject(list, 5150, 0));
  QT_ASSERT_TRUE(model_node != nullptr);
  QT_EXPECT_EQ(model_node->table, qr::guest::kOgiNodeMethods);
}

// A chunk's camera record read once the game context stands finds its subtypes: the camera
// subtypes' builder is registered after the ten retail builders, so it is asked before them,
// whatever the retail builders' tables hold (a disc of our own leaves them empty). Without it
// every camera of a chunk whose record has a subtype was refused.
QT_TEST(GameContext, CameraRecordsFindTheirSubtypes) {
  const u32 none[] = {0};
  QT_ASSERT_NE(CreateGameContext(1, none), nullptr);
  qt::ItemBytes b;
  b.U32(0x08000000u);  // flags
  b.U16(0);            // options
  for (u32 i = 0; i < 25; ++i) b.U32(0);  // blend time, offsets, reach, weight, angles, values
  b.U32(kCameraPointId);
  b.U32(kCameraPointId);
  b.Byte(0);                 // group
  const f32 depths[2] = {0.0f, -24.0f};  // the look point, then the position
  for (const f32 z : depths) {
    b.U32(1);                // follow mode
    b.F32(1.0f);             // follow rate
    b.F32(0.0f);             // lead
    b.Vec(0.0f, 8.0f, z, 1.0f);
  }
  auto* record = static_cast<MainCamera*>(MemoryAllocate(sizeof(MainCamera)));
  Stream* stream = AsStream(qt::ReaderOf(b));
  QT_ASSERT_TRUE(ReadMainCamera(record, stream));
  QT_EXPECT_EQ(StreamGetReadAmount(stream), b.size);
  const u32 subtypes[2] = {record->look_subtype, record->position_subtype};
  for (const u32 subtype : subtypes) {
    QT_ASSERT_NE(subtype, 0u);
    QT_EXPECT_EQ(GuestPointer<CameraSubtypeBase>(subtype)->table, qr::guest::kCameraPointMethods);
  }
  QT_EXPECT_BITS(GuestPointer<CameraPoint>(record->position_subtype)->point.z, 0xC1C00000u);
}

// The start: the rate records, the node kinds' step order, the fixed values, the controller and
// its copies, the chunk loading manager in its default mode, the movie controller and cutscene
// player, and the game language of the console's.
QT_TEST(GameContext, StartGame) {
  qt::PrepareHudStatics();
  qt::Fake("orve_system_language");
  qt::Fake("orve_system_language_text_bank");
  qt::SetReturn("orve_system_language", 2);
  qt::SetReturn("orve_system_language_text_bank", static_cast<u64>(0xFFFFFFFFu));
  const u32 none[] = {0};
  GameContext* c = CreateGameContext(1, none);
  QT_ASSERT_NE(c, nullptr);
  GameContext::StartGame(c);

  const u8* first = GuestPointer<u8>(qr::guest::kModelDistanceMargin);
  const u8* second = GuestPointer<u8>(qr::guest::kActivityBias);
  QT_EXPECT_EQ(*reinterpret_cast<const s16*>(first), 625);
  QT_EXPECT_EQ(*reinterpret_cast<const u16*>(first + 2), 9375u);
  QT_EXPECT_ULP(*reinterpret_cast<const f32*>(first + 4), 3.0f / 9376.0f, 1);
  QT_EXPECT_EQ(*reinterpret_cast<const u16*>(second + 2), 9375u);
  QT_EXPECT_ULP(*reinterpret_cast<const f32*>(second + 4), 2.0f / 9376.0f, 1);

  const u8 order[] = {0, 1, 2, 19, 3, 4, 11, 13, 14, 15, 16, 17, 18, 12, 5, 6, 7, 8, 22, 9, 10};
  QT_ASSERT_EQ(qr::guest::NodeClassOrderLength(), static_cast<u32>(sizeof order));
  for (u32 i = 0; i < sizeof order; ++i) QT_EXPECT_EQ(qr::guest::NodeClassOrder()[i], order[i]);

  QT_EXPECT_EQ(qr::guest::SightKindMask(), 0x252000u);
  QT_EXPECT_EQ(qr::guest::KindMask30A120(), 0x9000u);
  QT_EXPECT_EQ(qr::guest::ContextConstructedFlag(), 1u);
  QT_ASSERT_NE(c->controller, 0u);
  QT_EXPECT_EQ(qr::guest::GameContext(), c->controller);
  QT_EXPECT_EQ(qr::guest::GameControllerCopy4(), c->controller);
  QT_EXPECT_EQ(qr::guest::ChunkManager(), c->chunk_manager);
  QT_EXPECT_EQ(qr::guest::ChunkManagerForConditions(), c->chunk_manager);
  QT_ASSERT_NE(qr::guest::ChunkLoadingManager(), 0u);
  QT_EXPECT_EQ(ManagerMode(GuestPointer<ChunkLoadingManager>(qr::guest::ChunkLoadingManager())), 5u);
  QT_EXPECT_NE(qr::guest::GameMovieController(), 0u);
  QT_EXPECT_NE(qr::guest::VideoController(), 0u);
  QT_EXPECT_EQ(qr::guest::CurrentLanguageIndex(), 1u);  // console language 2
}

// The hook sets the cutscene player's captions and the memory-card messages' text ids, each when
// its owner exists.
QT_TEST(GameContext, LanguageChanged) {
  ResetSaveMessageIds();
  GameContext::LanguageChanged(0, 0);
  QT_EXPECT_EQ(qr::guest::SaveMessageIds()[1], -1);
  VideoController* player = ConstructVideoController(qt::NewRecord<VideoController>(), 0, 1);
  qr::guest::VideoController() = GuestAddress(player);
  qr::guest::SaveManager() = GuestAddress(qt::NewBlock(16));
  GameContext::LanguageChanged(0, 0);
  QT_EXPECT_EQ(strcmp(TextOf(&player->skip_caption), "Press (JUMP) to skip movie"), 0);
  QT_EXPECT_EQ(strcmp(TextOf(&player->error_caption), "DISC ERROR"), 0);
  const s32 ids[] = {39, 40, 183, 2};
  const u32 at[] = {1, 2, 12, 37};
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(qr::guest::SaveMessageIds()[at[i]], ids[i]);
  QT_EXPECT_EQ(qr::guest::SaveMessageIds()[0], -1);
}

// While a movie plays the update steps the controller only: no frame time is taken and the chunk
// streaming's focus stays; without one, in Playing, the focus follows the main character.
QT_TEST(GameContext, UpdateDuringAMovie) {
  qt::KitController k = qt::NewController();
  qt::Enter(k, game_state::kPlaying);
  const u32 none[] = {0};
  GameContext* c = CreateGameContext(1, none);
  QT_ASSERT_NE(c, nullptr);
  c->controller = GuestAddress(k.controller);
  InstanceContext* hero = qt::NewContext(nullptr);
  auto* hero_holder = qt::NewRecord<u32>();
  *hero_holder = GuestAddress(hero);
  auto* progress = reinterpret_cast<GameProgress*>(k.controller + game_controller::kProgressWord);
  progress->state &= ~0xF00u;  // main character 0
  ControllerField<u32>(k.controller, game_controller::kCharacterSlots) = GuestAddress(hero_holder);
  auto* manager = qt::NewRecord<ChunkLoadingManager>();
  qr::guest::ChunkLoadingManager() = GuestAddress(manager);
  auto* clock = qt::NewRecord<GameClockController>();
  GameTimeConstruct(clock, 60);
  clock->frame_delta = 150;
  qr::guest::GameClockController() = GuestAddress(clock);
  qr::guest::FrameSeconds() = -1.0f;
  const u32 steps = ControllerField<u32>(k.controller, game_controller::kStepCounter);
  GameContext::GameUpdate(c, 1);
  QT_EXPECT_EQ(ControllerField<u32>(k.controller, game_controller::kStepCounter), steps + 1);
  QT_EXPECT_EQ(qr::guest::FrameSeconds(), -1.0f);
  QT_EXPECT_EQ(c->first_clock_word, 0u);
  QT_EXPECT_EQ(manager->focus_instance, nullptr);
  GameContext::GameUpdate(c, 0);
  QT_ASSERT_NE(manager->focus_instance, nullptr);
  QT_EXPECT_EQ(manager->focus_instance->target, static_cast<void*>(hero));
  QT_EXPECT_EQ(qr::guest::FrameSeconds(), qr::guest::TimeToTicks() * 150.0f);
  QT_EXPECT_EQ(qr::guest::ConditionFrameSeconds(), qr::guest::TimeToTicks() * 150.0f);
}

// The frame clock runs at 50 fields a second on a PAL display, else at 60.
QT_TEST(MainLoop, FrameClockRate) {
  const u8 pal[] = {0, 1, 7};
  const s32 rate[] = {60, 50, 50};
  for (u32 i = 0; i < 3; ++i) {
    qr::guest::GameClockController() = 0;
    qr::guest::PalDisplay() = pal[i];
    MakeFrameClock();
    QT_ASSERT_NE(qr::guest::GameClockController(), 0u);
    QT_EXPECT_EQ(GuestPointer<GameClockController>(qr::guest::GameClockController())->field_rate, rate[i]);
  }
}

namespace {

char g_order[32];
u32 g_steps = 0;
void Note(char step) {
  if (g_steps + 1 < sizeof g_order) g_order[g_steps++] = step;
}
void LoopBegin(GameContextPrototype*, u32) { Note('b'); }
void LoopUpdate(GameContextPrototype*, u32) { Note('u'); }
void LoopDraw(GameContextPrototype*, u32) { Note('d'); }
// The render hook asks for the exit on the second frame.
void LoopRender(GameContextPrototype*, u32) {
  Note('r');
  if (g_steps == 8) qr::guest::GameState() = kRunExit;
}

}  // namespace

// Each iteration runs the begin-frame step (its title hook), the update slot, the draw step and the
// render step; the loop returns 0 at the top of the iteration after the exit is asked for.
QT_TEST(MainLoop, FrameOrderAndExit) {
  g_steps = 0;
  memset(g_order, 0, sizeof g_order);
  auto* c = qt::NewRecord<GameContext>();
  GameContextPrototype::Construct(&c->base);
  c->base.table = qt::ClassTable::New(8)
                      .Entry(context_slot::kGameBeginFrame, &LoopBegin)
                      .Entry(context_slot::kUpdate, &LoopUpdate)
                      .Entry(context_slot::kGameEndFrame, &LoopDraw)
                      .Entry(context_slot::kGameRender, &LoopRender)
                      .address();
  qr::guest::GameState() = kRunRunning;
  QT_EXPECT_EQ(MainLoop(c), 0);
  QT_EXPECT_EQ(strcmp(g_order, "budrbudr"), 0);
  QT_EXPECT_EQ(MainLoop(c), 0);  // already exit: no frame
  QT_EXPECT_EQ(g_steps, 8u);
}

namespace {

void ExitAtBegin(GameContextPrototype*, u32) { qr::guest::GameState() = kRunExit; }
void Nothing(GameContextPrototype*, u32) {}
void NothingStart(GameContextPrototype*) {}

// A context whose begin-frame hook asks for the exit, so that Main returns after its start-up.
GameContext* ExitingContext(void (*start)(GameContextPrototype*) = &NothingStart) {
  auto* c = qt::NewRecord<GameContext>();
  GameContextPrototype::Construct(&c->base);
  c->base.table = qt::ClassTable::New(8)
                      .Entry(context_slot::kStartGame, start)
                      .Entry(context_slot::kGameBeginFrame, &ExitAtBegin)
                      .Entry(context_slot::kUpdate, &Nothing)
                      .Entry(context_slot::kGameEndFrame, &Nothing)
                      .Entry(context_slot::kGameRender, &Nothing)
                      .address();
  return c;
}

// Runs the entry over an exiting context whose start-up is `start`, from the break `brk` when one
// is given.
void RunTheEntry(void (*start)(GameContextPrototype*), u32 brk = 0) {
  qt::PrepareHudStatics();
  qr::guest::MainGameContext() = GuestAddress(ExitingContext(start));
  qr::guest::GameState() = kRunBoot;
  if (brk != 0) qr::guest::LibcBreak() = brk;
  EntryBody();
}

}  // namespace

// The entry runs the start-up and the loop; the loop's 0 at the exit state ends the run through
// the host's exit with that status.
QT_TEST_EXITS(MainLoop, EntryHandsTheResultToTheExit, 0) {
  RunTheEntry(&NothingStart);
}

namespace {

constexpr u32 kBreakAboveTheHeap = qr::guest::kHeapBase + 0x40;
// The context's start-up runs after the entry looked at the break.
void CheckTheBreak(GameContextPrototype*) {
  QT_EXPECT_EQ(qr::guest::LibcBreak(), kBreakAboveTheHeap);
}

}  // namespace

// The entry moves only a break below the heap; one already in the heap is left where it is.
QT_TEST_EXITS(MainLoop, EntryLeavesABreakInTheHeapAlone, 0) {
  RunTheEntry(&CheckTheBreak, kBreakAboveTheHeap);
}

// The start-up makes the renderer controller over the display words (the PAL byte choosing the
// display offsets), the frame clock and the pad controller (one pad) only while their globals are
// 0, and starts the stream service on 9 channels.
QT_TEST(MainLoop, StartUpMakesTheControllersOnce) {
  const struct {
    u8 pal;
    bool made_before;
  } cases[] = {{0, false}, {1, false}, {0, true}};
  for (const auto& k : cases) {
    qt::PrepareHudStatics();
    qt::ClearCalls();
    qr::guest::ScreenWidth() = 512;
    qr::guest::ScreenHeight() = 448;
    qr::guest::PalDisplay() = k.pal;
    const f32 offsets[4] = {0.25f, 0.5f, -0.25f, -0.5f};  // PAL x, y, then NTSC x, y
    memcpy(qr::guest::SavedScreenOffsets(), offsets, sizeof offsets);
    u32 before[3] = {0, 0, 0};
    if (k.made_before) {
      before[0] = GuestAddress(qt::NewRendererController());
      before[1] = GuestAddress(GameTimeConstruct(qt::NewRecord<GameClockController>(), 60));
      before[2] = GuestAddress(GamePadController::Construct(qt::NewRecord<GamePadController>(), 1));
    }
    qr::guest::GameRendererController() = before[0];
    qr::guest::GameClockController() = before[1];
    qr::guest::GamePadController() = before[2];
    qr::guest::MainGameContext() = GuestAddress(ExitingContext());
    qr::guest::GameState() = kRunBoot;
    qr::guest::WidgetDefaultPlace()[0] = 0.0f;
    QT_ASSERT_EQ(Main(1, nullptr), 0);
    // The host woken and its services started, the statics set (by the first start-up only), the
    // stream service started on 9 channels, the sound system made, the context started.
    QT_EXPECT_EQ(qt::Calls("orve_system_initialise"), 1u);
    QT_EXPECT_EQ(qt::Calls("orve_system_start_services"), 1u);
    QT_EXPECT_EQ(qr::guest::WidgetDefaultPlace()[0], &k == &cases[0] ? 0.5f : 0.0f);  // once
    QT_EXPECT_EQ(qt::CallArg("orve_stream_initialise", 0, 0), u64{9});
    QT_EXPECT_NE(TheSoundSystem(), nullptr);
    QT_EXPECT_NE(qr::guest::MainRenderer(), 0u);
    if (k.made_before) {
      QT_EXPECT_EQ(qr::guest::GameRendererController(), before[0]);
      QT_EXPECT_EQ(qr::guest::GameClockController(), before[1]);
      QT_EXPECT_EQ(qr::guest::GamePadController(), before[2]);
      continue;
    }
    QT_ASSERT_NE(qr::guest::GameRendererController(), 0u);
    QT_EXPECT_EQ(qr::guest::FitScreenWidth(), 512);
    QT_EXPECT_EQ(qr::guest::FitScreenHeight(), 448);
    QT_EXPECT_EQ(qt::CallArg("orve_graphics_start_renderer", 0, 1), u64{k.pal});
    const auto* renderer = GuestPointer<GameRendererController>(qr::guest::GameRendererController());
    QT_EXPECT_EQ(renderer->offset_x, offsets[k.pal != 0 ? 0 : 2]);
    QT_ASSERT_NE(qr::guest::GameClockController(), 0u);
    QT_ASSERT_NE(qr::guest::GamePadController(), 0u);
    const auto* pads = GuestPointer<GamePadController>(qr::guest::GamePadController());
    QT_EXPECT_NE(pads->pads[0], nullptr);
    QT_EXPECT_EQ(pads->pads[1], nullptr);
    QT_EXPECT_EQ(pads->flags & 0x3FFu, 0x201u);  // pad 0 open, vibration on
  }
}

// The start-up's static initialisers each set their unit's statics: a word of each, first set to
// something else, holds its start value after them.
QT_TEST(MainLoop, StaticInitialisersSetTheirStatics) {
  const struct {
    const char* unit;
    u32 address;
    u32 value;
    u32 mask = ~0u;  // the bits compared
  } probes[] = {
      {"colour module", qr::guest::kColourModuleRanges + 4, 0x3F800000u},
      {"character commands", qr::guest::kCharacterCommandValues + 12, 0x3F800000u},
      {"condition checks", qr::guest::kConditionCheckValues + 12, 0x3F800000u},
      {"front end", GuestAddress(qr::guest::FrontEndSteps()), 0x3C23D70Au},
      {"HUD statics", 0x0030A610u, 0x3C23D70Au},
      {"widget statics", GuestAddress(qr::guest::WidgetDefaultPlace()), 0x3F000000u},
      {"collision surfaces", GuestAddress(&qr::guest::StoredCollisionSurfaces()), 0},
      {"string global", qr::guest::kStaticGameString, 0},
      {"camera tuning", qr::guest::kCameraTuningGlobals + 8, 0x3C23D70Au},
      {"behaviour statics", GuestAddress(&qr::guest::BehaviourStatic()), 0},
      {"script statics", GuestAddress(&qr::guest::ScriptStatic30A950()), 0},
      {"lighting", qr::guest::kLightingConstants + 12, 0x41C80000u},
      {"object contexts", qr::guest::kObjectUpVector + 4, 0x3F800000u},
      {"maths", qr::guest::kGlobalJointScale, 0x3F800000u},
      {"graphics tables", GuestAddress(&GraphicsTableOf(kMaterialKind)->table),
       qr::guest::kMaterialsTableMethods},
      {"cell bases", GuestAddress(qr::guest::CellBases()), 0},
      {"contact set", GuestAddress(&GlobalContactSet()->a.volumes[0].plane_count), 0},
      {"sound cores", GuestAddress(&SoundCores()[0].core_word), kCoreReverbFields, kCoreReverbFields},
      {"vibration requests", GuestAddress(&VibrationRequests()[kGamePads - 1].seconds), 0},
  };
  for (const auto& p : probes) *GuestPointer<u32>(p.address) = 0x12345u;
  u32& camera_angle = *GuestPointer<u32>(qr::guest::kCameraTuningAngles + 16);  // 135 degrees
  camera_angle = 0;
  RunStaticInitialisers();
  for (const auto& p : probes) {
    if ((*GuestPointer<u32>(p.address) & p.mask) != p.value) QT_FAIL(p.unit);
  }
  QT_EXPECT_NE(camera_angle, 0u);
}

namespace {

u32 g_movie_args[4];
void MovieBegin(GameContextPrototype*, u32 movie) { g_movie_args[0] = movie; }
void MovieUpdate(GameContextPrototype*, u32 movie) { g_movie_args[1] = movie; }
void MovieDraw(GameContextPrototype*, u32 movie) { g_movie_args[2] = movie; }
void MovieRender(GameContextPrototype*, u32 movie) {
  g_movie_args[3] = movie;
  qr::guest::GameState() = kRunExit;
}
u32 KeepPlaying(GameMovieController*) { return 1; }

}  // namespace

// Every step of a frame is told whether a movie plays: 1 while the movie controller is in its
// playing phase, else 0.
QT_TEST(MainLoop, TheStepsAreToldOfAPlayingMovie) {
  const u32 playings[] = {0, 1};
  for (const u32 playing : playings) {
    auto* c = qt::NewRecord<GameContext>();
    GameContextPrototype::Construct(&c->base);
    c->base.table = qt::ClassTable::New(8)
                        .Entry(context_slot::kGameBeginFrame, &MovieBegin)
                        .Entry(context_slot::kUpdate, &MovieUpdate)
                        .Entry(context_slot::kGameEndFrame, &MovieDraw)
                        .Entry(context_slot::kGameRender, &MovieRender)
                        .address();
    qr::guest::GameMovieController() = 0;
    if (playing != 0) {
      auto* movie = qt::NewRecord<GameMovieController>();
      movie->state = (kMovieNothingPending << kMovieRequestShift) | (kMoviePlaying << kMoviePhaseShift);
      movie->table = qt::ClassTable::New(10).Entry(movie_slot::kStep, &KeepPlaying).address();
      qr::guest::GameMovieController() = GuestAddress(movie);
    }
    for (u32& a : g_movie_args) a = 7;
    qr::guest::GameState() = kRunRunning;
    QT_ASSERT_EQ(MainLoop(c), 0);
    for (const u32 a : g_movie_args) QT_EXPECT_EQ(a, playing);
  }
}
