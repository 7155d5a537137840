/*
 * Builds the title's context from the command line, makes the game's services when the boot step
 * calls slot 2, and passes the frame hooks on to the game controller. The constructor must run
 * first, then the options, then StartGame, which reads the flags, batch name and rate words they
 * leave. Services are made in order of need: the chunk manager before the controller that takes
 * it, and both controller and loading manager before PreloadChunks. Their addresses are published
 * in guest globals for the rest of the game. A controller that could not be allocated leaves its
 * field zero, and the frame hooks test for that.
 */
#include "game/flow/game_context.h"

#include "game/camera/camera_subtypes.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/containers.h"
#include "game/core/heap.h"
#include "game/core/run_state.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/character_switch.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/languages.h"
#include "game/flow/startup_tables.h"
#include "game/frontend/global_resources.h"
#include "game/guest_map.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_manager.h"
#include "game/loading/chunk_streaming.h"
#include "game/loading/memory_file_table.h"
#include "game/loading/reader_storage.h"
#include "game/objects/title_slots.h"
#include "game/particles/decals.h"
#include "game/particles/level_effects.h"
#include "game/physics/physics_world.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/model_node.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/render/renderer_controller.h"
#include "game/script/script_factories.h"
#include "game/script/script_records.h"
#include "game/sound/game_pads.h"
#include "game/sound/movie_controller.h"
#include "game/text2d/colours.h"

namespace {

// The builders' class tables, in the record's order (+144..+168, then +212..+220).
constexpr u32 kBuilderTables[kContextBuilders] = {
    qr::guest::kContextBuilder144Methods, qr::guest::kContextBuilder148Methods,
    qr::guest::kScriptBuilderFunctions,   qr::guest::kContextBuilder156Methods,
    qr::guest::kContextBuilder160Methods, qr::guest::kContextBuilder164Methods,
    qr::guest::kContextBuilder168Methods};
constexpr u32 kMoreBuilderTables[kContextMoreBuilders] = {qr::guest::kContextBuilder212Methods,
                                                          qr::guest::kContextBuilder216Methods,
                                                          qr::guest::kContextBuilder220Methods};

constexpr u32 kNameArrayHeader = 16;  // array new's header: the element count, then padding
constexpr u32 kLanguages = 5;
// A byte offset, and the same word through which StartUp sets the view's colour.
constexpr u32 kRendererTargetWord = 8;  // the renderer object's render-target record
constexpr u32 kHelperProgramsDecals = 3;
constexpr u32 kChunkLoadingDefaultMode = 5;
constexpr u32 kChunkLoadingLoadAll = 2;
constexpr u32 kPreloadMode = 1;
// The context's two default options are copied into both the loading manager and the controller,
// at different bits: 28 and 29 there, 1 and 2 here below.
constexpr u32 kManagerDefaultFromFileBit = 1u << 28;
constexpr u32 kManagerSkipDefaultsBit = 1u << 29;
constexpr u32 kControllerDefaultFromFileBit = 1u << 1;
constexpr u32 kControllerSkipDefaultsBit = 1u << 2;
constexpr u32 kCameraModeShift = 19;  // state-word bits 19-22
// Character indices 0 to 5 are usable; the four-bit field can hold up to 15, and 6 or more counts
// as no character.
constexpr u32 kNoCharacter = 6;
constexpr u32 kMainCharacterShift = 8;  // progress state bits 8-11

bool Flag(const GameContext* c, u32 flag) { return (c->flags & flag) != 0; }

// The first n characters equal ignoring case (the C library's compare of at most n characters).
bool SameStartIgnoringCase(const char* text, const char* start, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    // The mismatch test comes before the end test, so neither text is read past its end: "R"
    // against "RB" fails at the terminator. The u8 casts keep characters above 127 from turning
    // negative.
    if (ToUpperCase(static_cast<u8>(text[i])) != ToUpperCase(static_cast<u8>(start[i])))
      return false;
    if (text[i] == '\0') return true;
  }
  return true;
}

// An argument that matches neither option is ignored without notice.
void ApplyArgument(GameContext* c, const char* argument) {
  if (SameStartIgnoringCase(argument, "RB", 2)) c->flags |= context_flag::kDefaultFromFile;
  // The sixth character is read only once five letters have matched, so it is at worst the
  // terminator.
  if (SameStartIgnoringCase(argument, "BATCH", 5) && argument[5] == '=') {
    // For "batch=demo" the text after the sign is copied, raised to "DEMO" in this temporary and
    // then put in the context; the temporary is released here.
    GameString name{0, 0, 0};
    CopyToString(&name, argument + 6);
    if (name.text != 0) {
      for (char* p = TextOf(&name); *p != '\0'; ++p)
        *p = static_cast<char>(ToUpperCase(static_cast<u8>(*p)));
    }
    CreateStringFromChar(&c->batch_name, name.text != 0 ? TextOf(&name) : "");
    StringDelete(&name);
  }
}

void RegisterBuilders(GameContext* c) {
  ObjectBuilderList* list = GetObjectBuilderList();
  // Without a list nothing at all is registered, the camera subtypes' builder included.
  if (list == nullptr) return;
  for (ObjectBuilder& b : c->builders) RegisterObjectBuilder(list, &b);
  for (ObjectBuilder& b : c->more_builders) RegisterObjectBuilder(list, &b);
  // The model kinds' builder of the module's own (OGI and animation records, model nodes); a heap
  // without room for it has said so through the allocation's notice.
  (void)RegisterModelItemBuilder(list);
  // The camera subtypes' builder of the module's own, asked before the ten: a chunk's camera
  // records find their subtypes whatever the retail builders' tables hold. A heap without room for
  // it has said so through the allocation's notice; the records are then refused whole.
  (void)RegisterCameraSubtypeBuilder();
  // The script factories' own builders, asked before the ten (script_factories.h); a heap without
  // room for one has said so through the allocation's notice.
  RegisterScriptFactoryBuilders(list);
}

// A rate record from a rate word: inner = bits 2-9 and outer = bits 0-7 of its low 16 bits.
void RateFromWord(u32 record, u32 word, f32 scale) {
  // The two fields overlap. The default word 100 gives inner 25 and outer 100, but 300 (0x12C)
  // gives inner 75 and outer 44, so inner is not always the smaller.
  const u32 half = word & 0xFFFFu;
  MakeRate(GuestPointer<RateRecord>(record), static_cast<s32>((half >> 2) & 0xFFu),
           static_cast<s32>(half & 0xFFu), scale);
}

// The node kinds' step order: 0..10, then 19, 22 and 11 put before 3, 9 and 5, and 13 to 18 and
// 12 each after the one before.
void SetNodeStepOrder() {
  // The finished order is 0, 1, 2, 19, 3, 4, 11, 13, 14, 15, 16, 17, 18, 12, 5, 6, 7, 8, 22, 9,
  // 10.
  InitStepKinds();
  InsertStepKindBefore(19, 3);
  InsertStepKindBefore(22, 9);
  InsertStepKindBefore(11, 5);
  // Each row is {kind, anchor}, and each anchor is placed by an earlier step, so the rows can't be
  // reordered freely.
  const u32 after[][2] = {{13, 11}, {14, 13}, {15, 14}, {16, 15}, {17, 16}, {18, 17}, {12, 18}};
  for (const auto& pair : after) InsertStepKindAfter(pair[0], pair[1]);
}

void OpenBatchArchives(GameContext* c) {
  // No text and an empty text both mean that no archive was asked for.
  if (c->batch_name.text == 0 || TextOf(&c->batch_name)[0] == '\0') return;
  // Both reader storages open the same archive; one without a stream is passed over and the other
  // still tried.
  for (u32 n = 0; n < 2; ++n) {
    ReaderStorage* storage = InitReadersStorage(n);
    if (storage != nullptr && storage->stream != nullptr)
      FileStreamOpenArchive(storage->stream, TextOf(&c->batch_name), 1, storage);
  }
}

// Needs MainRenderer, the pad and the chunk manager in place beforehand, as their present values
// go straight into the constructor. On a refused allocation the five globals stay as they were.
u8* MakeController(GameContext* c) {
  u8* controller =
      static_cast<u8*>(QR_ALLOCATE(game_controller::kControllerBytes, "GameContext::StartGame"));
  if (controller == nullptr) return nullptr;
  GameController_Construct(controller, c->pad, c->controller_word, qr::guest::MainRenderer(),
                           c->chunk_manager, GuestAddress(&c->resource_manager),
                           GuestAddress(&c->resources));
  // Only the two option bits are replaced; the other flags keep what the controller's constructor
  // gave them.
  u32& flags = ControllerField<u32>(controller, game_controller::kFlags);
  flags = (flags & ~(kControllerDefaultFromFileBit | kControllerSkipDefaultsBit)) |
          (Flag(c, context_flag::kDefaultFromFile) ? kControllerDefaultFromFileBit : 0) |
          (Flag(c, context_flag::kSkipDefaults) ? kControllerSkipDefaultsBit : 0);
  GameProgress* progress =
      reinterpret_cast<GameProgress*>(controller + game_controller::kProgressWord);
  // With no text given, the start chunk set up by the constructor is left alone.
  if (c->start_chunk_text != 0)
    CreateStringFromChar(&progress->start_chunk, GuestPointer<const char>(c->start_chunk_text));
  const u32 address = GuestAddress(controller);
  // Five globals carry the one address, so code that replaces the controller has to write them
  // all. They are written here after the flags and start chunk are set.
  qr::guest::GameContext() = address;
  qr::guest::GameController() = address;
  qr::guest::GameControllerCopy2() = address;
  qr::guest::GameControllerCopy3() = address;
  qr::guest::GameControllerCopy4() = address;
  return controller;
}

void MakeChunkLoadingManager(GameContext* c) {
  // Flags 0x300, for example, have the given bit set and 1 in bits 9 to 12, which yields mode 1,
  // the preload mode. Without the given bit those four bits are ignored and the mode is 5.
  const u32 mode = Flag(c, context_flag::kLoadingModeGiven)
                       ? (c->flags >> context_flag::kLoadingModeShift) & 15u
                       : kChunkLoadingDefaultMode;
  // Mode 0 stays 0 whatever the options; any other mode becomes 2 when defaults are skipped, so
  // the default 5 turns into 2.
  const u32 given = mode == 0                              ? 0
                    : Flag(c, context_flag::kSkipDefaults) ? kChunkLoadingLoadAll
                                                           : mode;
  auto* manager = QR_NEW(ChunkLoadingManager, "GameContext::StartGame");
  if (manager == nullptr) return;
  ConstructChunkLoadingManager(manager, reinterpret_cast<TimeClock*>(qr::guest::GlobalClock()),
                               given);
  qr::guest::ChunkLoadingManager() = GuestAddress(manager);
  CreateStringFromChar(&manager->level_prefix,
                       c->base.words[0] != 0 ? GuestPointer<const char>(c->base.words[0]) : "");
  // The prefix may have no text at all, so the address is tested before the manager's string is
  // lowered in place.
  if (manager->level_prefix.text != 0) {
    for (char* p = TextOf(&manager->level_prefix); *p != '\0'; ++p)
      *p = static_cast<char>(ToLowerCase(static_cast<u8>(*p)));
  }
  manager->flags = (manager->flags & ~(kManagerDefaultFromFileBit | kManagerSkipDefaultsBit)) |
                   (Flag(c, context_flag::kDefaultFromFile) ? kManagerDefaultFromFileBit : 0) |
                   (Flag(c, context_flag::kSkipDefaults) ? kManagerSkipDefaultsBit : 0);
}

void ApplyConsoleLanguage() {
  const u32 game = GameLanguageOf(Platform::System::Language());
  // A bank of -1 means the console names no separate text bank: game language 2 then gives the
  // pair 2, 2, while bank 4 would give 2, 4.
  const s32 bank = Platform::System::LanguageTextBank();
  SetGameLanguages(game, bank == -1 ? game : static_cast<u32>(bank));
}

GameClockController* FrameClock() {
  return GuestPointer<GameClockController>(qr::guest::GameClockController());
}

// The instance chunk streaming follows: the render view's camera in camera modes 1 and 2, else
// the main character; null when there is none.
InstanceContext* FocusInstance(u8* controller) {
  u32 holder = 0;
  const u32 camera_mode = StateField(controller, kCameraModeShift, 15u);
  if (camera_mode == 1 || camera_mode == 2) {
    const u32 renderer = qr::guest::MainRenderer();
    if (renderer == 0) return nullptr;
    const Renderer* r = GuestPointer<Renderer>(renderer);
    if (r->view == nullptr) return nullptr;
    // Either branch yields the address of a holder, not of the instance itself; the instance's
    // address is the holder's first word, read at the end.
    holder = GuestAddress(r->view->camera);
  } else {
    const GameProgress* progress =
        reinterpret_cast<const GameProgress*>(controller + game_controller::kProgressWord);
    // A state of 0x300 gives character 3, whose slot lies 12 bytes past the first.
    const u32 main = (progress->state >> kMainCharacterShift) & 15u;
    if (main >= kNoCharacter) return nullptr;
    holder = ControllerField<u32>(controller, game_controller::kCharacterSlots + 4 * main);
  }
  if (holder == 0) return nullptr;
  return GuestPointer<InstanceContext>(*GuestPointer<u32>(holder));
}

u8* ControllerOf(const GameContext* c) { return GuestPointer<u8>(c->controller); }

}  // namespace

GameContext* GameContextConstructor(GameContext* c) {
  GameContextPrototype::Construct(&c->base);
  c->zero_40 = 0;
  // Must follow the base's constructor, which stores its own table in this word; the title's hooks
  // are reached only through this one.
  c->base.table = qr::guest::kGameContextMethods;
  c->ten_56 = 10;
  c->preload_count = 0;
  // Set even when the array below can't be allocated, so users must test preload_names as well as
  // the counts.
  c->preload_capacity = static_cast<s32>(kPreloadNames);
  c->start_chunk_text = 0;
  c->preload_names = 0;
  // A GameString takes 12 bytes, so this is 16 + 10 * 12 = 136 bytes.
  const u32 bytes = kNameArrayHeader + kPreloadNames * sizeof(GameString);
  if (u8* names = static_cast<u8*>(QR_ALLOCATE2(bytes, "GameContextConstructor"))) {
    // The zero fill makes every name an empty string.
    memset(names, 0, bytes);
    *reinterpret_cast<u32*>(names) = kPreloadNames;
    // The field points past the header, so the allocated block begins 16 bytes before it; anything
    // that frees the array must step back that far.
    c->preload_names = GuestAddress(names + kNameArrayHeader);
  }
  c->batch_name = GameString{0, 0, 0};
  InitializeAllGameResources(&c->resources);
  for (u32 i = 0; i < kContextBuilders; ++i) c->builders[i].table = kBuilderTables[i];
  // Takes the address of the resources, which are therefore initialised first.
  ConstructGameFactory(&c->resource_manager, &c->resources);
  for (u32 i = 0; i < kContextMoreBuilders; ++i) c->more_builders[i].table = kMoreBuilderTables[i];
  GetObjectBuilderList();
  // Clears all options, which is why the command line can be applied only after construction.
  c->flags = 0;
  c->chunk_manager = c->controller = 0;
  c->first_clock_word = c->pad = 0;
  c->controller_word = 0;  // handed to the controller; nothing else stores it
  c->ten_60 = 10;
  c->second_rate_word = c->first_rate_word = kDefaultRateWord;
  // Runs once both loops above have given the builders their class tables.
  RegisterBuilders(c);
  InitSomeUnkownGlobals();
  qr::guest::ContextStatic30A0F8() = 0;
  MakePyramidHull();
  ResetParticleEmitters();
  // Set last; StartGame later copies this bit into a global.
  c->flags |= context_flag::kConstructed;
  return c;
}

GameContext* CreateGameContext(s32 count, const u32* arguments) {
  auto* c = QR_NEW(GameContext, "CreateGameContext");
  if (c == nullptr) return nullptr;
  GameContextConstructor(c);
  // Starts at 1 because argument 0 is by convention the program's own name. Zero addresses are
  // skipped.
  for (s32 i = 1; i < count; ++i) {
    if (arguments[i] != 0) ApplyArgument(c, GuestPointer<const char>(arguments[i]));
  }
  return c;
}

void GameContext::StartGame(GameContext* c) {
  InitAGlobalRelatedToLanguages(kLanguages, qr::guest::kGlobalLanguagesArray);
  OpenBatchArchives(c);
  // With no pad controller the pad stays 0 from the constructor, and the game controller is built
  // with that.
  if (const u32 pads = qr::guest::GamePadController())
    c->pad = GuestAddress(GuestPointer<GamePadController>(pads)->pads[0]);
  InitPickupSpin();
  ResetCustomPickups();
  ResetCustomProjectiles();
  // Both words default to 100, so by default the two records share inner 25 and outer 100 and
  // differ only in scale, 3 against 2.
  RateFromWord(qr::guest::kModelDistanceMargin, c->first_rate_word, 3.0f);
  RateFromWord(qr::guest::kActivityBias, c->second_rate_word, 2.0f);
  qr::guest::SightKindMask() = 0x252000;
  qr::guest::PathPointLinkedBit() = 32;
  qr::guest::KindMask30A120() = 0x9000;
  qr::guest::VisibilityKindMask() = 0x5A010;
  qr::guest::BodyPlacementKindMask() = 0x52000;
  SetNodeStepOrder();
  if (auto* chunks = QR_NEW(ChunkManager, "GameContext::StartGame")) {
    ConstructChunkManager(chunks, GuestAddress(&c->resource_manager),
                          Flag(c, context_flag::kDefaultFromFile) ? 1 : 0,
                          Flag(c, context_flag::kSkipDefaults) ? 1 : 0);
    // MakeController reads this field, so the chunk manager has to be made before it; if the
    // allocation failed the controller receives 0.
    c->chunk_manager = GuestAddress(chunks);
    qr::guest::ChunkManager() = c->chunk_manager;
    qr::guest::ChunkManagerForConditions() = c->chunk_manager;
  }
  qr::guest::ContextConstructedFlag() = Flag(c, context_flag::kConstructed) ? 1 : 0;
  if (auto* world = QR_NEW(PhysicsWorld, "GameContext::StartGame")) {
    // Written only on success; UpdatePrototype skips the physics step while this global is zero.
    qr::guest::PhysicsWorld() = GuestAddress(ConstructPhysicsWorld(world));
  }
  if (u8* controller = MakeController(c)) c->controller = GuestAddress(controller);
  MakeChunkLoadingManager(c);
  if (auto* movies = QR_NEW(GameMovieController, "GameContext::StartGame")) {
    qr::guest::GameMovieController() = GuestAddress(MoviePlayer::Construct(movies));
  }
  if (auto* player = QR_NEW(VideoController, "GameContext::StartGame")) {
    ConstructVideoController(player, GuestAddress(&c->resource_manager), 1);
    qr::guest::DynamicSceneryClockIndex() = 1;
    qr::guest::VideoController() = GuestAddress(player);
  }
  // Comes after the controller and the loading manager are made, since it returns at once when
  // either is absent.
  PreloadChunks(c);
  ApplyConsoleLanguage();
}

void GameContext::PreloadChunks(GameContext* c) {
  const u32 manager = qr::guest::ChunkLoadingManager();
  u8* controller = ControllerOf(c);
  if (manager == 0 || controller == nullptr) return;
  // MakeChunkLoadingManager asks for mode 1 only when the flags name it and defaults are not
  // skipped, so an ordinary start ends here.
  if (ManagerMode(GuestPointer<ChunkLoadingManager>(manager)) != kPreloadMode) return;
  LoadGlobalResources(controller);
  GameProgress* progress =
      reinterpret_cast<GameProgress*>(controller + game_controller::kProgressWord);
  // Holds the count within the array: -3 becomes 0, and 12 with capacity 10 becomes 10.
  const s32 count = c->preload_count < 0                     ? 0
                    : c->preload_count > c->preload_capacity ? c->preload_capacity
                                                             : c->preload_count;
  // Goes from the last name to the first, so entry 0 is left as the start chunk when the loop
  // ends. With no names the earlier start chunk stands.
  for (s32 i = count - 1; i >= 0 && c->preload_names != 0; --i) {
    const GameString* name = GuestPointer<GameString>(c->preload_names) + i;
    CreateStringFromChar(&progress->start_chunk, name->text != 0 ? TextOf(name) : "");
    if (GameProgress::LoadStartChunk(progress, 0) != 0) {
      // Waits by polling: the frame goes no further until this chunk reports loaded.
      while (GameProgress::ChunkLoaded(progress, 0, 1) == 0) {
      }
      // Drops the progress record's hold on this chunk before the next name is tried; a refused
      // load skips both the wait and this.
      GameProgress::ForgetChunks(progress);
    }
  }
  GameController_EnableCharacters(controller, 1);
}

void GameContext::GameBeginFrame(GameContext* c, u32) {
  if (u8* controller = ControllerOf(c)) GameController_BeginFrame(controller);
}

void GameContext::GameUpdate(GameContext* c, u32 movie_playing) {
  u8* controller = ControllerOf(c);
  if (controller == nullptr) return;
  if (movie_playing != 0) {
    // During a movie the controller still updates, but the frame's seconds and the streaming focus
    // keep their earlier values.
    GameController_Update(controller, true);
    return;
  }
  if (const GameClockController* clock = FrameClock()) {
    const f32 seconds = qr::guest::TimeToTicks() * static_cast<f32>(clock->frame_delta);
    // Both copies are written before the controller's update, so code run from it reads this
    // frame's length.
    qr::guest::ConditionFrameSeconds() = seconds;
    qr::guest::FrameSeconds() = seconds;
    // Zero doubles as "not taken yet", so if the clock's low 32 bits happen to be zero the value
    // is taken again at the next update.
    if (c->first_clock_word == 0) c->first_clock_word = static_cast<u32>(clock->last);
  }
  // A false result leaves the streaming focus where the last successful update put it.
  if (!GameController_Update(controller, false)) return;
  InstanceContext* focus = FocusInstance(controller);
  const u32 manager = qr::guest::ChunkLoadingManager();
  if (focus == nullptr || manager == 0) return;
  // The loading manager and the chunk list are moved together, so both follow the same instance.
  SetChunkLoadingFocus(GuestPointer<ChunkLoadingManager>(manager), focus);
  AssignChunkData(&GetChunkListData_()->focus, focus->chunk);
}

void GameContext::GameEndFrame(GameContext* c, u32 movie_playing) {
  const u32 renderer = qr::guest::MainRenderer();
  // The target and then the controller's view are set before the scenes are drawn below.
  if (renderer != 0)
    qr::guest::CurrentRenderTarget() = *GuestPointer<u32>(renderer + kRendererTargetWord);
  u8* controller = ControllerOf(c);
  if (controller != nullptr) GameController_SetView(controller, movie_playing);
  if (const u32 r = qr::guest::GameRendererController()) {
    CallClassTableAt(GuestPointer<GameRendererController>(r), GameRendererController::kTableWord,
                     renderer_slot::kDrawScenes);
  }
  if (movie_playing == 0) {
    const GameClockController* clock = FrameClock();
    // Uses the first clock's delta, unlike GameUpdate, which uses frame_delta. Without a clock the
    // effects get zero seconds but are still drawn.
    const f32 seconds = clock != nullptr
                            ? qr::guest::TimeToTicks() * static_cast<f32>(clock->clocks[0].delta)
                            : 0.0f;
    // Called in a pause too, with the flag telling it so.
    UpdateAndDrawParticles(qr::guest::GameState() == kRunPaused, seconds);
    // Chosen before the decal work; the pool is then updated and drawn, in that order.
    Platform::Graphics::UseHelperPrograms(kHelperProgramsDecals, true);
    auto* decals = reinterpret_cast<DecalData*>(qr::guest::LevelDecalPool());
    UpdateDecalsVU0(decals, seconds);
    Platform::Graphics::DrawDecals(decals);
  }
  // The controller's own drawing comes after scenes, particles and decals, and it also runs during
  // a movie.
  if (controller != nullptr) GameController_Draw(controller, movie_playing);
}

// The names cross over: this hook ends the controller's frame, while the drawing is done from
// GameEndFrame.
void GameContext::GameRender(GameContext* c, u32) {
  if (u8* controller = ControllerOf(c)) GameController_EndFrame(controller);
}

// The title's class table: the start, the four frame hooks and the base's update.
const ClassTableSlot kGameContextSlots[] = {
    QR_SLOT_METHOD(context_slot::kStartGame, 0, &GameContext::StartGame),
    QR_SLOT_METHOD(context_slot::kGameBeginFrame, 0, &GameContext::GameBeginFrame),
    QR_SLOT_METHOD(context_slot::kGameUpdate, 0, &GameContext::GameUpdate),
    QR_SLOT_METHOD(context_slot::kGameEndFrame, 0, &GameContext::GameEndFrame),
    QR_SLOT_METHOD(context_slot::kGameRender, 0, &GameContext::GameRender),
    QR_SLOT_METHOD(context_slot::kUpdate, 0, &GameContextPrototype::UpdatePrototype),
};
// Binds the slots to the same table address that the constructor stores in base.table, which is
// how CallContext finds them.
QR_CLASS_TABLE(GameContext, qr::guest::kGameContextMethods, kGameContextSlots);

QR_RETAIL_PORT(0x00100698, GameContext::StartGame);
QR_RETAIL_PORT(0x00100100, GameContext::PreloadChunks);
QR_RETAIL_PORT(0x001014E0, GameContext::GameBeginFrame);
QR_RETAIL_PORT(0x00100B98, GameContext::GameUpdate);
QR_RETAIL_PORT(0x00100CC8, GameContext::GameEndFrame);
QR_RETAIL_PORT(0x00101500, GameContext::GameRender);
