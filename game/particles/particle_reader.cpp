// The particle data reader and the particle system record reader.
#include "game/particles/particle_reader.h"

#include "game/core/math/vector.h"
#include "game/loading/stream.h"
#include "game/particles/particle_records.h"
#include "game/platform/float.h"

namespace {

// Turns the versioned particle system records of a stream into one fixed record layout. Each read
// goes through the global particle reader, which must be set first, and moves it on, so the order
// of calls is the file format. Data a version carries but the record doesn't use is read and
// dropped, and many fields a version lacks get defaults. ReadParticleSystem drives the helpers;
// ParticleSystemUsable then judges the finished record, as the reading itself rejects nothing.
Stream* Reader() { return GuestPointer<Stream>(qr::guest::ParticleBinReader()); }

u8* Bytes(ParticleSystem* record, u32 offset) { return reinterpret_cast<u8*>(record) + offset; }
// Keeps the low 16 bits, so -1 is stored as 0xFFFF. The copy by bytes works whatever type the
// field at that offset has.
void StoreU16(ParticleSystem* record, u32 offset, u32 value) {
  const u16 v = static_cast<u16>(value);
  memcpy(Bytes(record, offset), &v, 2);
}
void StoreU8(ParticleSystem* record, u32 offset, u32 value) {
  *Bytes(record, offset) = static_cast<u8>(value);
}
void StoreF32(ParticleSystem* record, u32 offset, f32 value) {
  memcpy(Bytes(record, offset), &value, 4);
}
void ReadF32At(ParticleSystem* record, u32 offset) {
  StoreF32(record, offset, ReadFloatFromGlobalBinReader());
}
void ReadRaw(ParticleSystem* record, u32 offset, u32 count) {
  ReadBytesIntoMemWithGlobalBinReader(Bytes(record, offset), count);
}
// `count` may be at most 16, the size of the scratch buffer.
void SkipRaw(u32 count) {
  u8 scratch[16];
  ReadBytesIntoMemWithGlobalBinReader(scratch, count);
}
void SkipU32(u32 n) {
  for (u32 i = 0; i < n; ++i) ReadUIntFromGlobalBinReader();
}

// The distances after the first float block (step 7).
void ReadDistances(ParticleSystem* r, u32 v) {
  if (v == 32) {
    r->shape_a = 25.0f;
    // Version 32 kinds of 4 and up move down by four, so 5 becomes 1. This has to happen before
    // ReadParticleSystem compares the kind with the distortion kind.
    if (r->render_kind > 3) r->render_kind = static_cast<u8>(r->render_kind - 4);
  }
  if (v == 5) {
    r->near_distance = 0.0f;
    r->far_distance = 25.0f;
    r->draw_distance = r->shape_c = 0.0f;
    r->shape_d = 0.5f;
    // Version 5 still stores two words here; they must be consumed to keep the following fields
    // aligned with the stream.
    SkipU32(2);
    return;
  }
  ReadF32At(r, 40);
  ReadF32At(r, 44);
  if (v > 9) {
    const f32 draw = ReadFloatFromGlobalBinReader();
    // A draw distance of 2 or less becomes practically unlimited: 1.5 turns into 999999.9, while
    // 2.5 is kept.
    r->draw_distance = draw <= 2.0f ? 999999.9f : draw;
    // The upper bound of 30 shuts out version 32, which has neither this float nor the next and
    // takes the defaults.
    r->shape_c = (v >= 23 && v <= 30) ? ReadFloatFromGlobalBinReader() : 0.0f;
    r->shape_d = (v >= 24 && v <= 30) ? ReadFloatFromGlobalBinReader() : 0.5f;
    return;
  }
  r->draw_distance = r->shape_c = 0.0f;
  r->shape_d = 0.5f;
  // Of versions 6 to 9, which store no draw distance, only 6 has two extra words here.
  if (v == 6) SkipU32(2);
}

// The tail after the draw list of versions other than 32 (step 23).
void ReadTail(ParticleSystem* r, u32 v) {
  // Set once the stream has supplied the star's points and inner ratio, so the defaults below
  // don't overwrite them.
  bool star = false;
  if (v < 16) {
    r->copy_step = 0.0f;
    r->copies = 0;
  } else {
    if (v >= 23 && v <= 28) {
      // Skipped entries: bounded by what the stream holds (24 bytes each).
      const u32 n = ReadUIntFromGlobalBinReader();
      const u32 most = ParticleReaderBytesLeft() / 24;
      // Each round consumes 24 bytes. With 240 bytes left `most` is 10, so a false count of a
      // million ends after 11 rounds.
      for (u32 i = 0; i < n && i <= most; ++i) {
        SkipRaw(16);
        SkipU32(2);
      }
    }
    r->copies = static_cast<s16>(ReadUIntFromGlobalBinReader());
    r->copy_step = ReadFloatFromGlobalBinReader();
    if (v >= 25) {
      r->points = static_cast<s16>(ReadUIntFromGlobalBinReader());
      r->inner_ratio = ReadFloatFromGlobalBinReader();
      star = true;
    }
  }
  if (!star) {
    r->points = 5;
    r->inner_ratio = 0.5f;
  }
  r->grow_time = v >= 26 ? ReadFloatFromGlobalBinReader() : 0.0f;
  if (v >= 27) r->page = static_cast<s32>(ReadUIntFromGlobalBinReader());
  if (v >= 28) r->draw_scale = ReadFloatFromGlobalBinReader();
  if (v >= 30) {
    ReadRaw(r, 832, 16);
  } else {
    // Versions before 30 store no extents, so they are computed. The values used, such as size,
    // speed and lifetime, were all read before the tail.
    ComputeParticleBoundingExtents(r);
  }
}

// Version 32 has its own tail layout: the copy count is 16 bits wide here, against 32 in ReadTail,
// and the star and growth values are not stored, so they get the defaults ReadTail uses for old
// versions.
void ReadTail32(ParticleSystem* r) {
  ReadByteFromGlobalBinReader();
  ReadByteFromGlobalBinReader();
  SkipU32(1);
  r->draw_scale = ReadFloatFromGlobalBinReader();
  SkipU32(11);
  r->copies = static_cast<s16>(ReadUShortFromGlobalBinReader());
  ReadByteFromGlobalBinReader();
  ReadByteFromGlobalBinReader();
  r->copy_step = ReadFloatFromGlobalBinReader();
  r->points = 5;
  r->inner_ratio = 0.5f;
  r->grow_time = 0.0f;
  ReadRaw(r, 832, 16);
}

}  // namespace

s32 SetParticleDataBinReader(Stream* stream) {
  qr::guest::ParticleBinReader() = GuestAddress(stream);
  // The mark tells CloseParticleDataReader that the stream belongs to someone else and must not be
  // rewound.
  qr::guest::ParticleReaderBorrowed() = 1;
  return 101;
}

s32 ReadBytesIntoMemWithGlobalBinReader(void* destination, u32 count) {
  return StreamReadBytes(Reader(), destination, count, 1);
}
s32 ReadByteFromGlobalBinReader() {
  // Starts at zero, so a read that stores nothing answers 0. The result is signed: byte 0xFF comes
  // back as -1, and callers wanting 255 cast it to u8.
  s8 slot = 0;
  CallClassTable(Reader(), stream_slot::kReadChar, &slot);
  return slot;
}
s32 ReadUShortFromGlobalBinReader() {
  u16 slot = 0;
  CallClassTable(Reader(), stream_slot::kReadUShort, &slot);
  // Sign-extended as well: 0xFFFF comes back as -1.
  return static_cast<s16>(slot);
}
u32 ReadUIntFromGlobalBinReader() {
  u32 slot = 0;
  CallClassTable(Reader(), stream_slot::kReadUInt, &slot);
  return slot;
}
f32 ReadFloatFromGlobalBinReader() {
  f32 slot = 0.0f;
  CallClassTable(Reader(), stream_slot::kReadFloat, &slot);
  return slot;
}
// With no reader set this answers 0, so a limit worked out from it is 0 too.
u32 ParticleReaderBytesLeft() { return Reader() != nullptr ? StreamBytesLeft(Reader()) : 0; }

void ReadParticleSystem(ParticleSystem* r, u32 v, u32 source) {
  ReadRaw(r, 0, 16);
  if (v == 32) {
    // Version 32 puts two bytes after the name; the first is dropped and the second is the page,
    // which other versions from 27 on store in the tail.
    ReadByteFromGlobalBinReader();
    r->page = ReadByteFromGlobalBinReader();
  }
  r->source = static_cast<u8>(source);
  for (u32 offset = 18; offset <= 30; offset += 2)
    StoreU16(r, offset, static_cast<u32>(ReadUShortFromGlobalBinReader()));
  for (u32 offset = 32; offset <= 35; ++offset)
    StoreU8(r, offset, static_cast<u32>(ReadByteFromGlobalBinReader()));
  ReadF32At(r, 36);
  ReadDistances(r, v);
  ReadF32At(r, 60);
  ReadRaw(r, 64, 12);
  if (v < 18) {
    // Versions before 18 hold 36 bytes here, of which the middle 12 are kept; later ones hold just
    // those 12.
    SkipRaw(12);
    ReadRaw(r, 76, 12);
    SkipRaw(12);
  } else {
    ReadRaw(r, 76, 12);
  }
  // For generator 6 these two versions need the third component of velocity and size doubled: a
  // size of 1.5 becomes 3.0. Both vectors have to be loaded by now.
  if ((v == 18 || v == 19) && r->generator == 6) {
    r->velocity[2] = r->velocity[2] + r->velocity[2];
    r->size[2] = r->size[2] + r->size[2];
  }
  for (u32 offset = 88; offset <= 140; offset += 4) ReadF32At(r, offset);
  r->pack_step = static_cast<s16>(ReadUShortFromGlobalBinReader());
  r->pack_count = static_cast<s8>(ReadByteFromGlobalBinReader());
  r->pack_divisor = static_cast<s8>(ReadByteFromGlobalBinReader());
  for (u32 offset = 148; offset <= 164; offset += 4) ReadF32At(r, offset);
  // The key blocks run on without gaps: eight of 16 bytes from 168 end at 296, and eight of 8
  // bytes from there end at 360, where the distortion floats begin.
  for (u32 k = 0; k < 8; ++k) ReadRaw(r, 168 + 16 * k, 16);
  for (u32 k = 0; k < 8; ++k) ReadRaw(r, 296 + 8 * k, 8);
  if (v < 21) {
    r->distortion_a = r->distortion_b = 0.125f;
  } else {
    ReadF32At(r, 360);
    ReadF32At(r, 364);
  }
  ReadF32At(r, 368);
  ReadF32At(r, 372);
  for (u32 k = 0; k < 16; ++k) ReadRaw(r, 376 + 8 * k, 8);
  ReadF32At(r, 504);
  ReadF32At(r, 508);
  for (u32 k = 0; k < 24; ++k) ReadRaw(r, 512 + 8 * k, 8);
  for (u32 offset = 704; offset <= 716; offset += 4) ReadF32At(r, offset);
  // Version 32 has an extra word here. Record bytes 720 to 723 receive nothing from the stream in
  // any version.
  if (v == 32) SkipU32(1);
  for (u32 k = 0; k < 8; ++k) ReadRaw(r, 724 + 8 * k, 8);
  r->sphere_count = static_cast<u8>(ReadByteFromGlobalBinReader());
  for (s16& e : r->shared_emitters) e = -1;
  const bool distortion = r->render_kind == kDistortionKind;
  if (v < 17) {
    r->draw_list = distortion ? 2 : 0;
  } else {
    const u8 list = static_cast<u8>(ReadByteFromGlobalBinReader());
    // Distortion systems go to list 2 whatever the stream says, yet the list byte is read first
    // because versions from 17 on contain it.
    r->draw_list = distortion ? 2 : list;
  }
  if (v == 32) {
    ReadTail32(r);
  } else {
    ReadTail(r, v);
  }
}

f32 ComputeParticleBoundingExtents(ParticleSystem* s) {
  // Only generator 0 gets computed extents; the others take a fixed 10 on each axis.
  if (s->generator != 0) {
    s->extent[0] = s->extent[1] = s->extent[2] = 10.0f;
  } else {
    const f32 d = s->reach * 0.0001f;
    for (u32 i = 0; i < 3; ++i) {
      // With reach 500, lifetime 1, speed 1 and no size or velocity, the extent is (0.05 + 0 + 1)
      // * 0.75 = 0.7875.
      s->extent[i] = (d + s->size[i] + s->lifetime * (s->speed + s->velocity[i])) * 0.75f;
    }
  }
  s->extent[3] = 0.0f;
  return s->extent[2];
}

// Checks the values that pick a table entry, list, page or kind; the floats are not looked at.
// gen_code and page are signed, so they are also tested against 0. ReadSystems calls this after
// the whole record is read, because reading may still change render_kind and draw_list.
bool ParticleSystemUsable(const ParticleSystem* s) {
  const bool kind_known = s->render_kind <= 3 || s->render_kind == kDistortionKind;
  return s->sphere_count <= kMostCollisionSpheres && s->draw_list <= kMostDrawList &&
         s->generator < qr::guest::kParticleGeneratorTableCount && s->gen_code >= 0 &&
         static_cast<u32>(s->gen_code) < qr::guest::kParticleGenCodeTableCount && s->page >= 0 &&
         s->page <= kMostParticlePage && kind_known;
}
