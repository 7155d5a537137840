// The spring body's simulation: points, links and chains in growable arrays, the chain builders,
// pinning and layout, the frame step with its force loading, springs and point integration, and
// the destructors (spring_rig.h).
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/physics/body_math.h"
#include "game/physics/spring_rig.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

constexpr gm::FloatConstant kNoSpringDistance{0x3A83126Fu};  // 0.001
constexpr gm::FloatConstant kSubstepLimit{0x3CA3D70Au};      // 0.02 s: one substep set at most
constexpr f32 kSubstepRate = 50.0f;
constexpr f32 kLinkStiffness = 1000.0f;
constexpr u32 kArrayGrowth = 10;

// Appends at index `count`; a full array grows by its step (copied, the old one freed). False,
// nothing appended, when the heap refuses.
template <typename T>
bool Append(T*** array, u32* count, u32* capacity, u32 growth, T* value, const char* site_line,
            bool* said) {
  if (*count == *capacity) {
    const u32 grown = *count + growth;
    auto* fresh = static_cast<T**>(Allocate2OrSay(grown * 4, site_line, said));
    if (fresh == nullptr) return false;
    for (u32 i = 0; i < *count; ++i) fresh[i] = (*array)[i];
    MemoryDeallocate2_(*array);
    *array = fresh;
    *capacity = grown;
  }
  (*array)[*count] = value;
  *count = *count + 1;
  return true;
}

// An empty array of ten entries (none when refused: the first append allocates again).
template <typename T>
void EmptyArray(T*** array, u32* count, u32* capacity, u32* growth) {
  *array = static_cast<T**>(QR_ALLOCATE2(kArrayGrowth * 4, "SpringArray"));
  *count = 0;
  *capacity = *array != nullptr ? kArrayGrowth : 0;
  *growth = kArrayGrowth;
}

void AddLink(SpringChain* chain, SpringPoint* a, SpringPoint* b, f32 rest) {
  if (a == nullptr || b == nullptr) return;
  auto* link = QR_NEW(SpringLink, "FUN_00190b90");
  if (link == nullptr) return;
  *link = SpringLink{a, b, rest, kLinkStiffness, 0.0f};
  static bool said = false;
  if (!Append(&chain->links, &chain->count, &chain->capacity, chain->growth, link,
              "[quillrun] FUN_00190b90: the game heap is full\n", &said)) {
    MemoryDeallocate_(link);
  }
}

// The point at rest at P (x, y, z) with w from `w`.
void Reset(SpringPoint* point, const Vector4& p, f32 w) {
  point->position = Vector4{p.x, p.y, p.z, w};
  point->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  point->force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}

bool NormalInUse(const Vector4& n) {
  return !(gm::Abs(n.x) <= physics::kStillLength && gm::Abs(n.y) <= physics::kStillLength &&
           gm::Abs(n.z) <= physics::kStillLength);
}

void DeleteLinks(SpringChain* chain, u32 flags) {
  chain->table = qr::guest::kSpringListBaseMethods;
  for (u32 i = 0; i < chain->count; ++i) MemoryDeallocate_(chain->links[i]);
  MemoryDeallocate2_(chain->links);
  chain->links = nullptr;
  chain->count = 0;
  if ((flags & 1u) != 0) MemoryDeallocate_(chain);
}

}  // namespace

SpringPoint* AddPoint(SpringBody* body, const Vector4* position) {
  auto* point = QR_NEW(SpringPoint, "AddPoint");
  if (point == nullptr) return nullptr;
  point->mass = 1.0f;
  point->damping = 0.0f;
  point->pinned = 0;
  gm::Copy4(&point->position, position);
  point->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  point->force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  static bool said = false;
  if (!Append(&body->points, &body->point_count, &body->point_capacity, body->point_growth, point,
              "[quillrun] AddPoint: the game heap is full\n", &said)) {
    MemoryDeallocate_(point);
    return nullptr;
  }
  return point;
}

void AppendSpringPoint(SpringBody* body, SpringChain* chain) {
  static bool said = false;
  Append(&body->chains, &body->chain_count, &body->chain_capacity, body->chain_growth, chain,
         "[quillrun] AppendSpringPoint: the game heap is full\n", &said);
}

void SetSpringLinkValue(SpringBody* body, f32 damping) {
  for (u32 i = 0; i < body->point_count; ++i) body->points[i]->damping = damping;
}

SpringChain* InitSpringPointList(SpringChain* chain, u32 n, SpringBody* body) {
  EmptyArray(&chain->links, &chain->count, &chain->capacity, &chain->growth);
  chain->segments = n;
  chain->table = qr::guest::kSpringChainMethods;
  chain->first = chain->last = nullptr;
  const Vector4 span{0.0f, -1.0f, 0.0f, 1.0f};
  const Vector4 start{0.0f, 0.0f, 0.0f, 1.0f};
  FUN_00190b90(chain, &span, &start, body);
  return chain;
}

void FUN_00190b90(SpringChain* chain, const Vector4* span, const Vector4* start, SpringBody* body) {
  const u32 n = chain->segments;
  Vector4 p = *start;
  chain->first = AddPoint(body, &p);
  const f32 s = 1.0f / static_cast<f32>(n);
  p.x = p.x + span->x * s;
  p.y = p.y + span->y * s;
  p.z = p.z + span->z * s;
  const f32 rest = physics::Length3(*span) / static_cast<f32>(n);
  SpringPoint* previous = chain->first;
  for (u32 i = 1; i < n; ++i) {
    SpringPoint* point = AddPoint(body, &p);
    AddLink(chain, previous, point, rest);
    p.x = p.x + span->x * s;
    p.y = p.y + span->y * s;
    p.z = p.z + span->z * s;
    previous = point;
  }
  chain->last = AddPoint(body, &p);
  AddLink(chain, previous, chain->last, rest);
}

void SetSpringPointVector(SpringChain* chain, f32 stiffness, f32 damping) {
  for (u32 i = 0; i < chain->count; ++i) {
    chain->links[i]->stiffness = stiffness;
    chain->links[i]->damping = damping;
  }
}

void PinSpringAnchor(SpringChain* chain, const Vector4* position) {
  SpringPoint* point = chain->first;
  if (point == nullptr) return;
  if (position == nullptr) {
    point->pinned = 0;
    return;
  }
  point->pinned = 1;
  gm::Copy4(&point->position, position);
  point->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  point->force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}

void LayOutSpringPoints(SpringChain* chain, const Vector4* p0, const Vector4* p1) {
  const f32 n = static_cast<f32>(chain->segments);
  Vector4 step{(p1->x - p0->x) / n, (p1->y - p0->y) / n, (p1->z - p0->z) / n, 1.0f};
  const f32 rest = physics::Length3(step);
  Vector4 p = *p0;
  for (u32 i = 0; i < chain->count; ++i) {
    SpringLink* link = chain->links[i];
    Reset(link->a, p, p0->w);
    link->rest = rest;
    p.x = p.x + step.x;
    p.y = p.y + step.y;
    p.z = p.z + step.z;
  }
  if (chain->last != nullptr) Reset(chain->last, p, p0->w);
}

void FUN_0018f960(SpringLink* link) {
  SpringPoint* a = link->a;
  SpringPoint* b = link->b;
  const Vector4 d{b->position.x - a->position.x, b->position.y - a->position.y,
                  b->position.z - a->position.z, 1.0f};
  const f32 length = physics::Length3(d);
  if (!(length >= kNoSpringDistance)) return;
  const Vector4 u{d.x / length, d.y / length, d.z / length, 1.0f};
  const Vector4 dv{b->velocity.x - a->velocity.x, b->velocity.y - a->velocity.y,
                   b->velocity.z - a->velocity.z, 1.0f};
  const f32 f = link->stiffness * (length - link->rest) + link->damping * physics::Dot3(u, dv);
  a->force.x = a->force.x + u.x * f;
  a->force.y = a->force.y + u.y * f;
  a->force.z = a->force.z + u.z * f;
  b->force.x = b->force.x - u.x * f;
  b->force.y = b->force.y - u.y * f;
  b->force.z = b->force.z - u.z * f;
}

void FUN_0018f8c8(SpringChain* chain) {
  for (u32 i = 0; i < chain->count; ++i) FUN_0018f960(chain->links[i]);
}

void FUN_0018fc88(SpringBody* body, const Vector4* force, const Vector4* gravity) {
  for (u32 i = 0; i < body->point_count; ++i) {
    SpringPoint* point = body->points[i];
    if (point->pinned != 0 || gravity == nullptr) {
      point->force = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    } else {
      point->force = Vector4{gravity->x * point->mass, gravity->y * point->mass,
                             gravity->z * point->mass, gravity->w};
    }
    if (point->pinned == 0 && force != nullptr) {
      point->force.x = point->force.x + force->x;
      point->force.y = point->force.y + force->y;
      point->force.z = point->force.z + force->z;
    }
  }
}

void FUN_0018fb18_n32(SpringPoint* point, const Vector4* normal, f32 h) {
  Vector4& v = point->velocity;
  const f32 k = h / point->mass;
  v.x = v.x + k * point->force.x;
  v.y = v.y + k * point->force.y;
  v.z = v.z + k * point->force.z;
  if (normal != nullptr) FUN_0018e420(&v, normal, 0);
  point->position.x = point->position.x + v.x * h;
  point->position.y = point->position.y + v.y * h;
  point->position.z = point->position.z + v.z * h;
  const f32 keep = 1.0f - point->damping * h;
  if (keep > 0.0f) {
    v.x = v.x * keep;
    v.y = v.y * keep;
    v.z = v.z * keep;
  } else {
    v = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  }
}

void FUN_0018fe08_n32(SpringBody* body, f32 h) {
  const Vector4* normal = NormalInUse(body->normal) ? &body->normal : nullptr;
  for (u32 i = 0; i < body->point_count; ++i) {
    if (body->points[i]->pinned == 0) FUN_0018fb18_n32(body->points[i], normal, h);
  }
}

void StepSpringBody(SpringBody* body, TimeClock* clock, const Vector4* force,
                  const Vector4* gravity) {
  if ((clock->flags & kClockRunning) == 0) return;
  const f32 dt = qr::guest::TimeToTicks() * static_cast<f32>(clock->delta);
  const u32 sets = dt > kSubstepLimit ? static_cast<u32>(FloatToInt(dt * kSubstepRate)) : 1u;
  const u32 n = sets * body->iterations;
  if (n == 0) return;
  const f32 h = dt / static_cast<f32>(n);
  for (u32 k = 0; k < n; ++k) {
    FUN_0018fc88(body, force, gravity);
    for (u32 c = 0; c < body->chain_count; ++c) FUN_0018f8c8(body->chains[c]);
    FUN_0018fe08_n32(body, h);
  }
}

void FUN_0018ff28(SpringBody* body, u32 flags) {
  for (u32 i = 0; i < body->point_count; ++i) MemoryDeallocate_(body->points[i]);
  body->point_count = 0;
  for (u32 i = 0; i < body->chain_count; ++i)
    CallClassTableAt(body->chains[i], SpringChain::kTableWord, kDestructorSlot, 3u);
  body->chain_count = 0;
  MemoryDeallocate2_(body->chains);
  MemoryDeallocate2_(body->points);
  body->chains = nullptr;
  body->points = nullptr;
  if ((flags & 1u) != 0) MemoryDeallocate_(body);
}

void FUN_00191b90(SpringChain* chain, u32 flags) { DeleteLinks(chain, flags); }
void FUN_0018f7d8(SpringChain* list, u32 flags) { DeleteLinks(list, flags); }

void SpringChainEnds(const SpringChain* chain, Vector4* first, Vector4* last) {
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  *first = chain->first != nullptr ? chain->first->position : origin;
  *last = chain->last != nullptr ? chain->last->position : origin;
}

namespace {
const ClassTableSlot kSpringChainSlots[] = {QR_SLOT_METHOD(kDestructorSlot, 0, &FUN_00191b90)};
const ClassTableSlot kSpringListBaseSlots[] = {QR_SLOT_METHOD(kDestructorSlot, 0, &FUN_0018f7d8)};
}  // namespace
QR_CLASS_TABLE(SpringChain, qr::guest::kSpringChainMethods, kSpringChainSlots);
QR_CLASS_TABLE(SpringListBase, qr::guest::kSpringListBaseMethods, kSpringListBaseSlots);

QR_RETAIL_PORT(0x00191828, AppendSpringPoint);
QR_RETAIL_PORT(0x00191780, SetSpringLinkValue);
QR_RETAIL_PORT(0x00191AC8, InitSpringPointList);
QR_RETAIL_PORT(0x00190B90, FUN_00190b90);
QR_RETAIL_PORT(0x00191470, SetSpringPointVector);
QR_RETAIL_PORT(0x00191BB8, PinSpringAnchor);
QR_RETAIL_PORT(0x00191130, LayOutSpringPoints);
QR_RETAIL_PORT(0x001900C8, StepSpringBody);
QR_RETAIL_PORT(0x0018FC88, FUN_0018fc88);
QR_RETAIL_PORT(0x0018F8C8, FUN_0018f8c8);
QR_RETAIL_PORT(0x0018F960, FUN_0018f960);
QR_RETAIL_PORT(0x0018FE08, FUN_0018fe08_n32);
QR_RETAIL_PORT(0x0018FB18, FUN_0018fb18_n32);
QR_RETAIL_PORT(0x0018FF28, FUN_0018ff28);
QR_RETAIL_PORT(0x00191B90, FUN_00191b90);
QR_RETAIL_PORT(0x0018F7D8, FUN_0018f7d8);
