#include "game/flow/main_loop.h"

#include "game/camera/camera_tuning.h"
#include "game/camera/paths.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/core/run_state.h"
#include "game/core/virtual_call.h"
#include "game/flow/frame_steps.h"
#include "game/flow/startup_tables.h"
#include "game/frontend/front_end_pages.h"
#include "game/graphics/graphics_table_classes.h"
#include "game/graphics/lights.h"
#include "game/guest_map.h"
#include "game/hud/hud_statics.h"
#include "game/hud/widget.h"
#include "game/libc/stdlib.h"
#include "game/loading/stream_file.h"
#include "game/objects/object_contexts.h"
#include "game/physics/contact_set.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/render_step.h"
#include "game/render/renderer_controller.h"
#include "game/render/renderer_services.h"
#include "game/script/context_refs.h"
#include "game/sound/game_pads.h"
#include "game/sound/movie_controller.h"
#include "game/sound/music.h"
#include "game/sound/sound_pools.h"
#include "game/title/commands/character_state_commands.h"
#include "game/world/collision_surface.h"
#include "game/world/placement_grid.h"

namespace {

// The movie-playing flag every step of the loop is given, read again before each.
u32 Movie() { return MoviePlaying() ? 1 : 0; }

constexpr u32 kInitialise = 1, kPriority = 0xFFFF;  // the static-initialisation form's arguments
constexpr s32 kStreamChannels = 9;
constexpr u32 kPadCount = 1;
constexpr u32 kPadFlagCleared = 1u << 1;  // cleared in the pad controller's flags after it is made
constexpr u32 kHeapStart = qr::guest::kHeapBase;

// argv as the entry passes it: one entry, never read (argc is 1).
u32 g_arguments[1] = {0};

void FlagForm(void (*init)(u32, u32)) { init(kInitialise, kPriority); }
void SignedForm(void (*init)(s32, s32)) {
  init(static_cast<s32>(kInitialise), static_cast<s32>(kPriority));
}

bool IsSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Made once, when its global is still 0: the renderer controller, the frame clock, the pads.
void MakeRendererController() {
  if (qr::guest::GameRendererController() != 0) return;
  auto* c = QR_NEW(GameRendererController, "Main");
  if (c == nullptr) return;
  InitRenderer_(c, static_cast<s16>(qr::guest::ScreenWidth()),
                static_cast<s16>(qr::guest::ScreenHeight()), qr::guest::PalDisplay() != 0);
  qr::guest::GameRendererController() = GuestAddress(c);
}

void MakePadController() {
  if (qr::guest::GamePadController() != 0) return;
  auto* pads = QR_NEW(GamePadController, "Main");
  if (pads == nullptr) return;
  GamePadController::Construct(pads, kPadCount);
  qr::guest::GamePadController() = GuestAddress(pads);
  pads->flags &= ~kPadFlagCleared;
}

}  // namespace

// The text is outside input: no token past the 255th is taken, and nothing is read past the end
// of guest memory (a text with no NUL ends there).
s32 SplitCommandLine(u32 address, u32* array) {
  s32 count = 1;
  if (address == 0 || address >= qr::guest::kMemorySize) return count;
  char* text = GuestPointer<char>(address);
  const u32 length = qr::guest::kMemorySize - address;
  u32 i = 0;
  while (i < length && text[i] != '\0' && count < static_cast<s32>(kMaxArguments)) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    const u32 start = i;
    while (i < length && text[i] != '\0' && !IsSeparator(text[i])) ++i;
    if (i == length) break;  // a token that no NUL ends before the end of memory is not taken
    array[count++] = address + start;
    if (text[i] == '\0') break;
    text[i++] = '\0';
  }
  return count;
}

void MakeFrameClock() {
  if (qr::guest::GameClockController() != 0) return;
  auto* clock = QR_NEW(GameClockController, "Main");
  if (clock == nullptr) return;
  GameTimeConstruct(clock, qr::guest::PalDisplay() != 0 ? 50 : 60);
  qr::guest::GameClockController() = GuestAddress(clock);
}

// Those with a retail address in ascending address, then those without one, each once.
void RunStaticInitialisers() {
  static bool done = false;
  if (done) return;
  done = true;
  FlagForm(InitColourModule);               // 0x1010E8
  SignedForm(InitCharacterCommandsModule);  // 0x11BDB8
  InitConditionChecksModule(static_cast<s32>(kInitialise),
                            static_cast<s32>(kPriority));  // 0x128D50
  FlagForm(FUN_00164b88);                   // front-end statics
  FlagForm(FUN_00178890);                   // HUD statics
  GraphicsTablesStaticInit();               // 0x1C75A0
  FlagForm(InitCellBases);                  // 0x1EF018
  FlagForm(InitWidgetStatics);              // 0x25A018
  FlagForm(InitCollisionStatics);           // 0x281FF0
  FlagForm(FUN_00288158);                   // contact set
  SignedForm(FUN_002b5938);                 // the string global
  SignedForm(InitSoundStatics);
  SignedForm(InitialiseVibrationRequests);
  SignedForm(InitCameraTuningAngles);
  SignedForm(InitCameraTuningGlobals);
  SignedForm(InitBehaviourStatics);
  ClearScriptStatics();
  InitLightingConstants();
  InitObjectContextConstants();
  InitMathConstants();
}

GameContext* ParseArguments(s32 argc, const u32* argv) {
  if (const u32 made = qr::guest::MainGameContext()) return GuestPointer<GameContext>(made);
  u32 array[kMaxArguments];
  memset(array, 0, sizeof array);
  s32 count;
  if (argc > 1) {
    count = argc < static_cast<s32>(kMaxArguments) ? argc : static_cast<s32>(kMaxArguments);
    for (s32 i = 0; i < count; ++i) array[i] = argv[i];
  } else {
    count = SplitCommandLine(qr::guest::CommandLineText(), array);
  }
  GameContext* context = CreateGameContext(count, array);
  qr::guest::MainGameContext() = GuestAddress(context);
  return context;
}

s32 Main(s32 argc, const u32* argv) {
  RunStaticInitialisers();
  Platform::System::Initialise();
  GameContext* context = ParseArguments(argc, argv);
  Platform::System::StartServices();
  InitStreamSystem(kStreamChannels);
  CreateMusic();
  if (GameStreamService* service = TheGameStreamService()) UpdateStreamSystem(service);
  MakeRendererController();
  MakeFrameClock();
  MakePadController();
  if (context == nullptr) return 1;
  GameContextPrototype::StartUp(&context->base);
  return MainLoop(context);
}

s32 MainLoop(GameContext* context) {
  for (;;) {
    if (qr::guest::GameState() == kRunExit) return 0;
    GameContextPrototype::BeginFrame(&context->base, Movie());
    CallClassTableAt(context, offsetof(GameContextPrototype, table), context_slot::kUpdate,
                     Movie());
    GameContextPrototype::EndFrame(&context->base, Movie());
    MainRender(context, MoviePlaying());
  }
}

void EntryBody() {
  const u32 brk = GuestAddress(sbrk(0));
  if (brk <= kHeapStart - 1) sbrk(static_cast<s32>(((kHeapStart + 15) - brk) & ~15u));
  Platform::System::Exit(Main(1, g_arguments));
}
