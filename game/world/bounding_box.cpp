#include "game/world/bounding_box.h"
#include "game/platform/ports.h"

void CreateDefaultBBox(BoundingBox* b) {
  const f32 big = gm::kLargeFloat;
  b->min = Vector4{big, big, big, 1.0f};
  b->max = Vector4{-big, -big, -big, 1.0f};
}

void GrowBoxToPoint(BoundingBox* b, const Vector4* p) {
  if (p->x < b->min.x) b->min.x = p->x;
  if (p->y < b->min.y) b->min.y = p->y;
  if (p->z < b->min.z) b->min.z = p->z;
  if (p->x > b->max.x) b->max.x = p->x;
  if (p->y > b->max.y) b->max.y = p->y;
  if (p->z > b->max.z) b->max.z = p->z;
}

void InflateBox(BoundingBox* b, f32 margin) {
  b->min.x -= margin;
  b->min.y -= margin;
  b->min.z -= margin;
  b->max.x += margin;
  b->max.y += margin;
  b->max.z += margin;
}

QR_RETAIL_PORT(0x001FFF48, CreateDefaultBBox);
