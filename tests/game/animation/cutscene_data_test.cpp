// Cutscene pieces over bytes the tests write: the header, the id resolution through the cutscene
// controller's object, the track kinds with and without their second pair, the camera's shots,
// the refusal of a piece cut short at any point, destruction giving everything back, and the
// piece loader's file names, requests, arrivals, refusals and dropped pieces.
#include "game/animation/animation_data.h"
#include "game/core/disk_pool.h"
#include "game/cutscenes/cutscene_data.h"
#include "game/cutscenes/video_controller.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/loading/stream.h"
#include "game/objects/game_object.h"
#include "game/testkit/animation/animation_kit.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"

namespace {

u32 Header(u32 n) { return 1u | (n << 22); }  // one group, n values a row

// An empty key block (6 bytes) or one of one group with `n` values on `rows` rows.
void Empty(qt::ItemBytes* b) {
  b->U32(0);
  b->U16(0);
}
void Keys(qt::ItemBytes* b, u32 n, u16 rows, u32 value_bytes) {
  b->U32(Header(n));
  b->U16(rows);
  for (u32 i = 0; i < 8 + n * rows * value_bytes; ++i) b->Byte(static_cast<u8>(i));
}

// The cutscene controller with a current object whose OGI slots hold 0x8005 (slot 1) and 0xFFFF
// (slot 0) and whose sound slot 0 holds 0x8009.
void ControllerWithObject() {
  static u16 ogis[] = {0xFFFF, 0x8005};
  static u16 sounds[] = {0x8009};
  auto* object = qt::NewRecord<GameObject>();
  object->ogis.items = GuestAddress(ogis);
  object->ogis.count = 2;
  object->sounds.items = GuestAddress(sounds);
  object->sounds.count = 1;
  u8* controller = qt::NewBlock(5552);
  *reinterpret_cast<u32*>(controller + 20) = GuestAddress(object);
  qr::guest::VideoController() = GuestAddress(controller);
}

// A piece: end frame 300, `frames`, cutscene 7, number 2; agents (model slots 1 and 0, the first
// with the second pair), one sound, one effect, `shots` shots.
qt::ItemBytes PieceBytes(u16 frames, u8 agents, u8 shots) {
  qt::ItemBytes b;
  b.U32(0xDEADBEEFu);
  b.U16(300);
  b.U16(frames);
  b.U16(7);
  b.U16(2);
  b.Byte(agents);
  b.Byte(1);
  b.Byte(1);
  b.U16(0x1234);
  for (u32 i = 0; i < 4; ++i) b.U32(i + 1);
  for (u32 a = 0; a < agents; ++a) {
    b.U32(0);
    b.U16(a == 0 ? 1 : 0);
    b.Byte(a == 0 ? 1 : 0);
    Keys(&b, 7, 3, 4);
    Keys(&b, 7, 1, 4);
    Keys(&b, 2, 2, 2);
    Empty(&b);
    if (a == 0) {
      Keys(&b, 2, 2, 2);
      Empty(&b);
    }
  }
  b.U32(0);  // sound
  b.U16(0);
  Keys(&b, 5, 2, 4);
  Empty(&b);
  b.U32(0);  // effect
  b.U16(0x44);
  b.Byte(3);
  Keys(&b, 7, 2, 4);
  Empty(&b);
  b.U32(0);  // camera
  b.Byte(shots);
  for (u32 i = 0; i < shots; ++i) Keys(&b, 7, 2, 4);
  Keys(&b, 1, 2, 2);
  Keys(&b, 7, 1, 4);
  return b;
}

CutscenePiece* NewPiece() { return InitCutscenePiece(qt::NewRecord<CutscenePiece>()); }

// Reads and destroys the piece once, so that the disk pool's node records (kept for reuse once
// made) exist before a test counts heap items.
void WarmUp(const qt::ItemBytes& b) {
  BinaryReader* reader = qt::ReaderOf(b);
  CutscenePiece* p = NewPiece();
  if (!ReadCutscene(p, AsStream(reader))) QT_FAIL("the whole piece is refused");
  DestroyCutscenePiece(p, 3);
  DeleteBinaryReader(reader, 3);
}

}  // namespace

QT_TEST(CutsceneData, ReadsAPieceAndResolvesItsIds) {
  qt::AnimationStartUpValues();
  ControllerWithObject();
  const qt::ItemBytes b = PieceBytes(149, 2, 2);
  Stream* s = AsStream(qt::ReaderOf(b));
  CutscenePiece* p = NewPiece();
  QT_ASSERT_TRUE(ReadCutscene(p, s));
  QT_EXPECT_EQ(StreamBytesLeft(s), 0u);
  QT_EXPECT_EQ(p->end_frame, 300u);
  QT_EXPECT_EQ(p->frames, 149u);
  QT_EXPECT_TRUE(p->frames < kCutscenePieceFrames);  // the last piece: no next one is asked for
  QT_EXPECT_EQ(p->cutscene, 7u);
  QT_EXPECT_EQ(p->number, 2u);
  QT_EXPECT_EQ(p->kept_08, 0x1234u);
  QT_EXPECT_EQ(p->kept_10[3], 4u);
  QT_ASSERT_EQ(p->agents, 2u);
  QT_EXPECT_EQ(CutsceneArrayCount(p->agent_tracks), 2u);
  const CutsceneAgentTrack& first = p->agent_tracks[0];
  QT_EXPECT_EQ(first.model, 5u);  // 0x8005 without its top bit
  QT_EXPECT_EQ(first.place.rows, 3u);
  QT_EXPECT_TRUE(first.place.node >= 0 && first.end_place.node >= 0 && first.joints.node >= 0);
  QT_EXPECT_TRUE(first.second_joints.node >= 0);
  QT_EXPECT_EQ(first.kept.node, -1);
  // Without the second pair the next record follows the kept block directly.
  const CutsceneAgentTrack& second = p->agent_tracks[1];
  QT_EXPECT_EQ(second.model, 0xFFFFu);
  QT_EXPECT_EQ(second.second, 0u);
  QT_EXPECT_EQ(second.second_joints.node, -1);
  QT_EXPECT_EQ(second.joints.rows, 2u);
  QT_EXPECT_EQ(p->sound_tracks[0].id, 9u);
  QT_EXPECT_EQ(p->sound_tracks[0].flag, 1u);
  QT_EXPECT_EQ(p->effect_tracks[0].id, 0x44u);
  QT_EXPECT_EQ(p->effect_tracks[0].flag, 3u);
  QT_EXPECT_EQ(p->camera.shots, 2u);
  QT_EXPECT_EQ(CutsceneArrayCount(p->camera.shot), 2u);
  QT_EXPECT_EQ(p->camera.shot[1].rows, 2u);
  QT_EXPECT_EQ(p->camera.cut.rows, 2u);
  QT_EXPECT_EQ(p->camera.end.rows, 1u);
}

QT_TEST(CutsceneData, ZeroCountsKeepNoArraysButTheShotHeader) {
  qt::AnimationStartUpValues();
  ControllerWithObject();
  qt::ItemBytes b = PieceBytes(150, 0, 0);
  Stream* s = AsStream(qt::ReaderOf(b));
  CutscenePiece* p = NewPiece();
  QT_ASSERT_TRUE(ReadCutscene(p, s));
  QT_EXPECT_TRUE(p->frames >= kCutscenePieceFrames);  // piece 3 is asked for next
  QT_EXPECT_EQ(p->agents, 0u);
  QT_EXPECT_EQ(p->agent_tracks, nullptr);
  QT_EXPECT_NE(p->camera.shot, nullptr);  // an empty shot array, its header allocated
  QT_EXPECT_EQ(CutsceneArrayCount(p->camera.shot), 0u);
  QT_EXPECT_EQ(p->camera.cut.rows, 2u);  // the cut channel and the end shot are still read
  QT_EXPECT_EQ(p->camera.end.rows, 1u);
  CutscenePiece empty;
  InitCutscenePiece(&empty);
  QT_ASSERT_TRUE(AllocateCutsceneTracks(&empty, 0, 2, 0));
  QT_EXPECT_EQ(empty.agent_tracks, nullptr);
  QT_EXPECT_EQ(empty.effect_tracks, nullptr);
  QT_EXPECT_EQ(empty.sound_tracks[1].id, 0xFFFFu);
  QT_EXPECT_EQ(empty.sound_tracks[1].flag, 1u);
  QT_EXPECT_EQ(empty.sound_tracks[1].keys.node, -1);
}

// A piece file cut anywhere is refused whole: nothing read past its end, nothing kept.
QT_TEST(CutsceneData, APieceCutShortIsRefusedWhole) {
  qt::AnimationStartUpValues();
  ControllerWithObject();
  const qt::ItemBytes whole = PieceBytes(150, 2, 1);
  WarmUp(whole);
  const u32 items = qt::HeapItemsInUse();
  const u32 cuts[] = {0, 5, 20, 31, 60, 200, whole.size / 2, whole.size - 30, whole.size - 1};
  for (u32 cut : cuts) {
    qt::ItemBytes b = whole;
    b.size = cut;
    BinaryReader* reader = qt::ReaderOf(b);
    CutscenePiece* p = NewPiece();
    if (ReadCutscene(p, AsStream(reader))) QT_FAIL("a short piece was taken");
    if (p->agent_tracks != nullptr || p->sound_tracks != nullptr || p->camera.shot != nullptr ||
        p->agents != 0)
      QT_FAIL("a refused piece keeps tracks");
    DestroyCutscenePiece(p, 3);
    DeleteBinaryReader(reader, 3);
    if (qt::HeapItemsInUse() != items) QT_FAIL("a refused piece left heap items behind");
  }
}

QT_TEST(CutsceneData, DestroyingAPieceGivesBackItsBlocksAndArrays) {
  qt::AnimationStartUpValues();
  ControllerWithObject();
  const qt::ItemBytes b = PieceBytes(150, 2, 2);
  WarmUp(b);
  BinaryReader* reader = qt::ReaderOf(b);
  const u32 items = qt::HeapItemsInUse();
  const DiskManager* pool = GetDiskManager_();
  const u32 nodes = pool->ids_in_use;
  CutscenePiece* p = InitCutscenePiece(static_cast<CutscenePiece*>(MemoryAllocate(sizeof(CutscenePiece))));
  QT_ASSERT_TRUE(ReadCutscene(p, AsStream(reader)));
  QT_EXPECT_GT(pool->ids_in_use, nodes);
  DestroyCutscenePiece(p, 3);
  QT_EXPECT_EQ(pool->ids_in_use, nodes);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(CutsceneData, AFullHeapRefusesThePiece) {
  qt::AnimationStartUpValues();
  ControllerWithObject();
  const qt::ItemBytes b = PieceBytes(150, 2, 2);
  BinaryReader* reader = qt::ReaderOf(b);
  CutscenePiece* p = NewPiece();
  qt::FillHeap();
  QT_EXPECT_FALSE(ReadCutscene(p, AsStream(reader)));
  QT_EXPECT_EQ(p->agent_tracks, nullptr);
  QT_EXPECT_EQ(p->camera.shot, nullptr);
}

namespace {

// The cutscene player with an object whose slots resolve ids as ControllerWithObject's.
VideoController* PlayerWithObject() {
  ControllerWithObject();
  const u32 object = *GuestPointer<u32>(qr::guest::VideoController() + 20);
  auto* v = GuestPointer<VideoController>(qr::guest::VideoController());
  ConstructVideoController(v, 0, 1);
  v->object = object;
  return v;
}
// Queues piece 0 of cutscene 7.
void Queue(VideoController* v) {
  QueueObjectVideo(GuestAddress(v), GuestPointer<GameObject>(v->object), nullptr, 7);
}

SubSectionsReader* QueuedReader(const ReaderStorage* s, u32 i) {
  return GuestPointer<SubSectionsReader>(GuestPointer<u32>(s->ring)[(s->head + i) % s->capacity]);
}

}  // namespace

// A piece is asked for by its file name on the first storage; its bytes, handed to the request by
// the loader, become the player's loaded piece.
QT_TEST(CutscenePieceLoader, NamesRequestsAndLoadsAPiece) {
  qt::AnimationStartUpValues();
  ReaderStorage* storage = qt::CutscenePieceLoading();
  VideoController* v = PlayerWithObject();
  Queue(v);
  QT_ASSERT_EQ(storage->count, 1u);
  SubSectionsReader* reader = QueuedReader(storage, 0);
  QT_EXPECT_EQ(strcmp(TextOf(&reader->name), "CUTS\\07\\00.CSP"), 0);
  QT_EXPECT_EQ(v->state, kVideoQueued);
  const qt::ItemBytes b = PieceBytes(150, 2, 1);
  u8* bytes = qt::NewBlock(b.size);
  memcpy(bytes, b.bytes, b.size);
  SourceDataLoaded(reader->base.source, GuestAddress(bytes), b.size, nullptr);
  QT_EXPECT_EQ(v->state, kVideoReady);
  QT_EXPECT_TRUE((v->flags & kVideoLoaded) != 0);
  const auto* piece = GuestPointer<CutscenePiece>(v->piece);
  QT_ASSERT_TRUE(piece != nullptr);
  QT_EXPECT_EQ(piece->agents, 2u);
  QT_EXPECT_EQ(piece->agent_tracks[0].model, 5u);
  QT_EXPECT_EQ(piece->loading, 0u);
  DestroyReader(&reader->base, 3);  // the loader lets go of the request: the piece stays
  QT_EXPECT_EQ(v->piece, GuestAddress(piece));
}

// A damaged file or one that cannot be read ends the video as cancelled; a piece whose video was
// stopped while it loaded is destroyed when it arrives. A video whose start was asked for before
// its piece came ends in state 5, where its director waits for the end (idle, it waited forever).
QT_TEST(CutscenePieceLoader, RefusedAndDroppedPieces) {
  qt::AnimationStartUpValues();
  ReaderStorage* storage = qt::CutscenePieceLoading();
  qt::ItemBytes b = PieceBytes(150, 2, 1);
  WarmUp(b);
  u8* bytes = qt::NewBlock(b.size);
  memcpy(bytes, b.bytes, b.size);
  struct Case {
    const char* label;
    u32 size;   // of the file handed over; 0 the read failed
    bool stop;  // the video is stopped while the piece loads
    bool start = false;  // its start is asked for while the piece loads
  } cases[] = {{"cut short", b.size - 9, false},
               {"not read", 0, false},
               {"stopped while loading", b.size, true},
               {"cut short, its start asked for", b.size - 9, false, true},
               {"not read, its start asked for", 0, false, true}};
  VideoController* v = PlayerWithObject();
  for (const Case& c : cases) {
    storage->count = storage->head = 0;
    const u32 items = qt::HeapItemsInUse();
    Queue(v);
    SubSectionsReader* reader = QueuedReader(storage, 0);
    if (c.stop) VideoController::Reset(GuestAddress(v));
    if (c.start) TryStartCutscene(GuestAddress(v), nullptr);
    if (c.size != 0) SourceDataLoaded(reader->base.source, GuestAddress(bytes), c.size, nullptr);
    else SourceDataFailed(reader->base.source, 0, 0, nullptr);
    DestroyReader(&reader->base, 3);
    if (v->piece != 0 || v->state != (c.start ? kVideoEnded : kVideoIdle)) QT_FAIL(c.label);
    if (!c.stop && (v->flags & kVideoCancelled) == 0) QT_FAIL(c.label);
    if (qt::HeapItemsInUse() != items) QT_FAIL(c.label);
  }
}
