/*
 * Runs a movie as a small state machine packed into one state word. Play and RequestStop only
 * record a requested phase; Update takes the request over as the current phase and calls Start,
 * Step or Stop through the class table, so the work on the host player happens inside the frame's
 * Update. Start lends the sound and a music buffer to the movie before opening it, and Stop closes
 * the movie before taking them back. Draw works out where the picture goes on the screen and
 * otherwise leaves the state alone.
 */
#include "game/sound/movie_controller.h"

#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/loading/reader_storage.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/render_target.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/render/renderer_controller.h"
#include "game/sound/music.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_groups.h"
#include "game/text2d/colours.h"

namespace {


inline constexpr u32 kMovieSoundGroup = 3;
inline constexpr u32 kStopClearColour = 8;  // colour-table entry the screen is cleared to

u32 RequestedPhase(const GameMovieController* c) { return (c->state >> kMovieRequestShift) & 0xFu; }
u32 CurrentPhase(const GameMovieController* c) { return (c->state >> kMoviePhaseShift) & 0xFu; }
// The phase is not masked here, so it must fit in four bits; a larger value would spill into the
// neighbouring fields.
void SetRequestedPhase(GameMovieController* c, u32 phase) {
  c->state = (c->state & ~(0xFu << kMovieRequestShift)) | (phase << kMovieRequestShift);
}
void SetCurrentPhase(GameMovieController* c, u32 phase) {
  c->state = (c->state & ~(0xFu << kMoviePhaseShift)) | (phase << kMoviePhaseShift);
}

Platform::Movie::Player* PlayerOf(GameMovieController* c) {
  return reinterpret_cast<Platform::Movie::Player*>(c->player);
}

u32 CallSlot(GameMovieController* c, AnySlot<u32()> slot) {
  return CallClassTableAt(c, GameMovieController::kTableWord, slot);
}

// The end of a movie for the loader: its next pass gives the sound back when still lent.
u32 EndStep() {
  qr::guest::LoadingMode() = kLoadingMovieEnded;
  qr::guest::LoadingPasses() = 0;
  return 0;
}

// "\" name "." extension ";1", upper-cased; empty parts are left out.
void BuildDiscPath(const GameMovieController* c, GameString* path) {
  // With the name "intro" and the extension "pss" the result is "\INTRO.PSS;1".
  CopyToString(path, "\\");
  if (c->name.length > 0) ConcatenateString(path, TextOf(&c->name));
  ConcatenateString(path, ".");
  if (c->extension.length > 0) ConcatenateString(path, TextOf(&c->extension));
  ConcatenateString(path, ";1");
  if (path->text == 0) return;
  // The cast to u8 keeps characters above 127 from reaching ToUpperCase as negative numbers.
  for (char* p = TextOf(path); *p != 0; ++p)
    *p = static_cast<char>(ToUpperCase(static_cast<u8>(*p)));
}

// One screen clear and present through the renderer controller's class table.
void ClearScreen(GameRendererController* rc, const RenderTargetDescription* target, bool held) {
  SetUpFrame(target, true, true);
  CallClassTableAt(rc, GameRendererController::kTableWord, renderer_slot::kEndScene, 0u);
  if (held) {
    CallClassTableAt(rc, GameRendererController::kTableWord, renderer_slot::kPresentFrameUnlessHeld,
                     1u);
  } else {
    CallClassTableAt(rc, GameRendererController::kTableWord, renderer_slot::kPresentFrame);
  }
}

// An entry's index is its slot's byte offset divided by 8: kLendSound at 64 is entry 8. The base
// fills only the two sound entries, so Update needs an object whose table also has start, step and
// stop.
const OwnClassEntry kBaseTable[10] = {
    {0, 0, nullptr}, {0, 0, nullptr}, {0, 0, nullptr}, {0, 0, nullptr}, {0, 0, nullptr},
    {0, 0, nullptr}, {0, 0, nullptr}, {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(movie_slot::kLendSound, &GameMovieController::BaseLendSound),
    QR_OWN_SLOT_METHOD(movie_slot::kReclaimSound, &GameMovieController::BaseReclaimSound),
};
const OwnClassEntry kPlayerTable[10] = {
    {0, 0, nullptr},
    QR_OWN_SLOT_METHOD(movie_slot::kStart, &MoviePlayer::Start),
    QR_OWN_SLOT_METHOD(movie_slot::kStop, &MoviePlayer::Stop),
    QR_OWN_SLOT_METHOD(movie_slot::kDestroy, &MoviePlayer::Destroy),
    QR_OWN_SLOT_METHOD(movie_slot::kStep, &MoviePlayer::Step),
    QR_OWN_SLOT_METHOD(movie_slot::kDraw, &MoviePlayer::Draw),
    QR_OWN_SLOT_METHOD(movie_slot::kWaitFrame, &MoviePlayer::WaitFrame),
    QR_OWN_SLOT_METHOD(movie_slot::kQueuePicture, &MoviePlayer::QueuePicture),
    QR_OWN_SLOT_METHOD(movie_slot::kLendSound, &MoviePlayer::LendSound),
    QR_OWN_SLOT_METHOD(movie_slot::kReclaimSound, &MoviePlayer::ReclaimSound),
};

}  // namespace

GameMovieController* GameMovieController::Construct(GameMovieController* c) {
  c->table = GuestAddress(kBaseTable);
  CopyToString(&c->name, "");
  // Requested phase 4 (nothing pending) and current phase 0 (idle): the word is 0x400, and Play is
  // accepted at once.
  c->state = kMovieStateAtConstruction;
  return c;
}

// Puts the base table back before the name goes; bit 0 of flags also frees the controller's own
// memory, after which c must not be used.
void GameMovieController::Destroy(GameMovieController* c, u32 flags) {
  c->table = GuestAddress(kBaseTable);
  StringDelete(&c->name);
  if ((flags & 1u) != 0) MemoryDeallocate_(c);
}

// Only the current phase is tested, so a second Play before the next Update replaces the first
// request. Track 5 with widescreen 1 turns a fresh word 0x400 into 0x445, and the starting request
// makes it 0x145.
u32 GameMovieController::Play(GameMovieController* c, const char* name, u32 track, u32 widescreen,
                              s32 width, s32 height) {
  if (CurrentPhase(c) != kMovieIdle) return 0;
  CreateStringFromChar(&c->name, name);
  c->state = (c->state & ~(kMovieTrack | kMovieWide)) | (track & kMovieTrack) |
             ((widescreen & 1u) != 0 ? kMovieWide : 0u);
  SetRequestedPhase(c, kMovieStarting);
  c->width = width;
  c->height = height;
  return 1;
}
QR_RETAIL_PORT(0x002B0398, GameMovieController::Play);

// A movie that was requested but not yet started by Update cannot be stopped this way: its current
// phase is still idle and the answer is 0.
u32 GameMovieController::RequestStop(GameMovieController* c) {
  if (CurrentPhase(c) != kMoviePlaying) return 0;
  SetRequestedPhase(c, kMovieStopping);
  return 1;
}
QR_RETAIL_PORT(0x002B0448, GameMovieController::RequestStop);

u32 GameMovieController::Update(GameMovieController* c) {
  // The request is consumed once. Idle (0) is itself a phase that can be requested, which is why
  // "nothing pending" needs its own value. The word 0x145 becomes 0x1445 here.
  if (RequestedPhase(c) != kMovieNothingPending) {
    SetCurrentPhase(c, RequestedPhase(c));
    SetRequestedPhase(c, kMovieNothingPending);
  }
  switch (CurrentPhase(c)) {
    case kMovieStarting:
      PauseSound();
      qr::guest::LoadingMode() = kLoadingMovie;
      LoadQueuedSectionsIntoMemory_();
      // The starting phase never outlasts this call: it becomes playing or idle. The first Step
      // comes with the next Update.
      if (CallSlot(c, movie_slot::kStart) == 1) {
        SetCurrentPhase(c, kMoviePlaying);
        return 1;
      }
      // Stop is not called for a movie that failed to start; EndStep leaves the lent sound to the
      // loader.
      SetCurrentPhase(c, kMovieIdle);
      return EndStep();
    case kMoviePlaying:
      if (CallSlot(c, movie_slot::kStep) == 1) return 1;
      SetCurrentPhase(c, kMovieIdle);
      CallSlot(c, movie_slot::kStop);
      return EndStep();
    case kMovieStopping:
      // The current phase stays at stopping until that next Update, so Play is refused in between.
      // A movie that ends by itself goes idle at once instead.
      SetRequestedPhase(c, kMovieIdle);  // the next Update makes the controller idle
      CallSlot(c, movie_slot::kStop);
      return EndStep();
    default:
      return 0;
  }
}
QR_RETAIL_PORT(0x002AF958, GameMovieController::Update);

void GameMovieController::BaseLendSound(GameMovieController* c) { c->state |= kMovieHoldsSound; }
void GameMovieController::BaseReclaimSound(GameMovieController* c) {
  c->state &= ~kMovieHoldsSound;
}

// Does the base constructor's work itself instead of calling it, and installs the player table
// directly.
GameMovieController* MoviePlayer::Construct(GameMovieController* c) {
  c->state = kMovieStateAtConstruction;
  CopyToString(&c->name, "");
  CopyToString(&c->extension, "pss");
  c->table = GuestAddress(kPlayerTable);
  Platform::Movie::Construct(PlayerOf(c));
  return c;
}
QR_RETAIL_PORT(0x002B0050, MoviePlayer::Construct);

void MoviePlayer::Destroy(GameMovieController* c, u32 flags) {
  // The extension has to go first, because the base Destroy may free the whole controller.
  StringDelete(&c->extension);
  GameMovieController::Destroy(c, flags);
}

u32 MoviePlayer::Start(GameMovieController* c) {
  Platform::Movie::BeginPresenting(PlayerOf(c), MoviePresentFunction());
  // The sound is lent before the host opens the movie and starts its sound. The call goes through
  // the table, so the object's own LendSound runs.
  CallClassTableAt(c, GameMovieController::kTableWord, movie_slot::kLendSound);
  Platform::Graphics::WaitIdle();
  Platform::Graphics::ResetBuckets(true);
  const u32 buffer = LendMusicBuffer();
  GameString path;
  BuildDiscPath(c, &path);
  const char* text = path.text != 0 ? TextOf(&path) : "";
  const bool opened = Platform::Movie::Open(PlayerOf(c), text, c->state & kMovieTrack, c->width,
                                            GuestPointer<void>(buffer));
  // Freed only now because text points into path, and before the test so that both outcomes
  // release it.
  StringDelete(&path);
  if (!opened) return 0;
  Platform::Movie::StartSound(PlayerOf(c), GroupVolumeLevel(kMovieSoundGroup));
  return 1;
}

u32 MoviePlayer::Stop(GameMovieController* c) {
  // The movie was opened on the lent music buffer, so it must be closed before the music players
  // get their buffers back.
  Platform::Movie::Close(PlayerOf(c));
  ReclaimMusicBuffers();
  Renderer* renderer = GuestPointer<Renderer>(qr::guest::MainRenderer());
  GameRendererController* rc =
      GuestPointer<GameRendererController>(qr::guest::GameRendererController());
  // Without a renderer (none made yet) there is no screen to clear.
  RenderTargetDescription* target = renderer != nullptr ? renderer->target : nullptr;
  u32 saved = 0;
  u32* clear = target != nullptr ? reinterpret_cast<u32*>(target->clear) : nullptr;
  if (clear != nullptr && rc != nullptr) {
    // The target's own clear colour is borrowed for the two clears and put back at the end of
    // Stop.
    saved = *clear;
    GetColor(clear, kStopClearColour);
    ClearScreen(rc, target, true);
    ClearScreen(rc, target, false);
  }
  Platform::Graphics::WaitIdle();
  Platform::Graphics::ResetBuckets(false);
  if (rc != nullptr) {
    CallClassTableAt(rc, GameRendererController::kTableWord, renderer_slot::kEndScene, 0u);
    CallClassTableAt(rc, GameRendererController::kTableWord, renderer_slot::kPresentFrame);
  }
  // Undoes the lending done in Start, once the last present is through.
  CallClassTableAt(c, GameMovieController::kTableWord, movie_slot::kReclaimSound);
  // The same test as above: saved holds a real colour only when the clears were made.
  if (clear != nullptr && rc != nullptr) *clear = saved;
  return 1;
}

u32 MoviePlayer::Step(GameMovieController* c) {
  return Platform::Movie::Step(PlayerOf(c)) ? 1u : 0u;
}

// Fits the picture into the screen without distorting it. The area starts as the full screen, and
// a branch below shrinks one axis and centres it; a 4:3 movie with widescreen off keeps the full
// area.
void MoviePlayer::Draw(GameMovieController* c) {
  const f32 w = static_cast<f32>(qr::guest::HorizontalResolution());
  const f32 h = static_cast<f32>(qr::guest::VerticalResolution());
  const f32 tv = CurrentAspect();
  const bool wide_movie = (c->state & kMovieWide) != 0;
  const f32 movie = wide_movie ? f32{kAspect16x9} : f32{kAspect4x3};
  Platform::Movie::Area area{0, 0, FloatToInt(w), FloatToInt(h)};
  // For screens that are not 16:9 the two aspects are compared. On 640x480 pixels with a tv aspect
  // of 1.6, a 4:3 movie gets a width of about 533 at x 53, and a 16:9 movie a height of about 432
  // at y 24. Equal aspects give a ratio of 1 and the full screen.
  if (qr::guest::WidescreenOn() != 0 && tv != f32{kAspect16x9}) {
    if (movie < tv) {
      area.x = FloatToInt(w * 0.5f - movie / tv * 0.5f * w);  // pillar box
      area.width = FloatToInt(movie / tv * w);
    } else {
      area.y = FloatToInt(h * 0.5f - tv / movie * 0.5f * h);  // letter box
      area.height = FloatToInt(tv / movie * h);
    }
  } else if (qr::guest::WidescreenOn() != 0) {
    // A 4:3 picture on a 16:9 screen takes three quarters of the width: at 640 that is x 320 - 240
    // = 80 and width 480.
    if (!wide_movie) {
      area.x = FloatToInt(w * 0.5f + w * -0.375f);
      area.width = FloatToInt(w * 0.75f);
    }
  } else if (wide_movie) {
    // 0.5625 is 9/16 and 0.28125 half of it: at 640x480 the height is 360 and y is 240 - 180 = 60.
    area.y = FloatToInt(h * 0.5f + w * -0.28125f);
    area.height = FloatToInt(w * 0.5625f);
  }
  const u32 screen_height = qr::guest::VerticalResolution();
  // Half the rows by which the picture is taller than the screen: 512 against 448 gives 32. The
  // comparison comes first because the unsigned subtraction would wrap for a smaller picture.
  const u32 offset = screen_height < u32(c->height) ? (u32(c->height) - screen_height) >> 1 : 0u;
  Platform::Movie::Draw(PlayerOf(c), &area, c->width, c->height, offset);
}

void MoviePlayer::WaitFrame(GameMovieController* c) { Platform::Movie::WaitFrame(PlayerOf(c)); }
void MoviePlayer::QueuePicture(GameMovieController* c) {
  Platform::Movie::QueuePicture(PlayerOf(c));
}

// The reverbs are cleared before the host hands the audio over; ReclaimSound runs the same steps
// in reverse, so they are restored only once the audio is back.
void MoviePlayer::LendSound(GameMovieController* c) {
  qr::guest::SoundLentToMovie() = 1;
  ClearReverbs();
  Platform::Audio::LendToMovie();
  c->state |= kMovieHoldsSound;
}

void MoviePlayer::ReclaimSound(GameMovieController* c) {
  Platform::Audio::ReclaimFromMovie();
  RestoreReverbs();
  qr::guest::SoundLentToMovie() = 0;
  c->state &= ~kMovieHoldsSound;
}
