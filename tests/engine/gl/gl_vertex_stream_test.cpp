/*
 * Runs the vertex stream on a real GL context with a controlled fence source. Uploads append to
 * one 16 MiB ring, and each returns its position as an element index, not a byte offset. The tests
 * follow that ring through lazy allocation, wrapping and replacement by larger storage. They query
 * GL_ARRAY_BUFFER directly, so they need the binding that SetUp and the uploads leave behind.
 */
#include "engine/gl/gl_vertex_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/gl/gl_api.h"
#include "engine/render/gl_census.h"
#include "tests/fixtures/gl/controlled_sync.h"
#include "tests/fixtures/gl/gl_test.h"

namespace {

using orvo::render::GlVertexStream;
using orvo::render::GpuVertex;

class GlVertexStreamTest : public qr::fixtures::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ASSERT_TRUE(stream_.Init(cache_));
    stream_.BindForDraw(cache_);
  }
  void TearDown() override {
    stream_.Shutdown(cache_);
    GlTest::TearDown();
  }

  qr::fixtures::ControlledSync sync_;
  orvo::render::GlStateCache cache_;
  // Keeps the address of sync_, so sync_ must stay declared above it to be built first and
  // destroyed last.
  GlVertexStream stream_{&sync_};
};

TEST_F(GlVertexStreamTest, AppendsAtStrideAlignedOffsets) {
  EXPECT_EQ(stream_.UploadRaw(nullptr, 0, 32), 0u);
  EXPECT_FALSE(stream_.ring_allocated()) << "length 0 allocates nothing";

  std::vector<GpuVertex> v(100);
  for (size_t i = 0; i < v.size(); ++i) v[i].x = float(i);
  // The counter is global and other tests may have raised it, so only the difference is compared.
  const uint64_t allocations = orvo::render::g_gl_census.ring_allocations.load();
  EXPECT_EQ(stream_.Upload(v.data(), 100), 0u);
  EXPECT_EQ(stream_.Upload(v.data(), 100), 100u);
  EXPECT_EQ(orvo::render::g_gl_census.ring_allocations.load(), allocations + 1);

  // The bytes landed: read the second upload's first vertex back.
  GpuVertex back;
  glGetBufferSubData(GL_ARRAY_BUFFER, 100 * 32, 32, &back);
  EXPECT_EQ(back.x, 0.0f);
  glGetBufferSubData(GL_ARRAY_BUFFER, 199 * 32, 32, &back);
  EXPECT_EQ(back.x, 99.0f);

  const char ten[10] = {};
  // At stride 1 the index equals the byte offset: 200 vertices of 32 bytes end at 6400.
  EXPECT_EQ(stream_.UploadRaw(ten, 10, 1), 6400u);
  EXPECT_EQ(stream_.UploadRaw(ten, 10, 32), 201u) << "6410 rounds up to 6432";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlVertexStreamTest, AStrideOf32AfterTenBytesStartsAtThe2ndElement) {
  const char bytes[32] = {};
  EXPECT_EQ(stream_.UploadRaw(bytes, 10, 1), 0u);
  EXPECT_EQ(stream_.UploadRaw(bytes, 32, 32), 1u);
  // The 10 bytes are padded to 32, and the second upload adds 32 more.
  EXPECT_EQ(stream_.write_offset(), 64u);
}

TEST_F(GlVertexStreamTest, WrapsBehindTheFence) {
  // Half the ring plus 64 bytes fits once but not twice, so each further upload has to wrap.
  std::vector<char> big(GlVertexStream::kRingBytes / 2 + 64, 1);
  EXPECT_EQ(stream_.UploadRaw(big.data(), big.size(), 32), 0u);
  const uint64_t generation = stream_.generation();
  EXPECT_EQ(stream_.UploadRaw(big.data(), big.size(), 32), 0u) << "the end would pass 16 MiB";
  EXPECT_EQ(stream_.generation(), generation + 1);
  EXPECT_EQ(sync_.waits, 0u) << "no fence yet at the first wrap";
  EXPECT_EQ(sync_.fences_made, 1u);
  EXPECT_EQ(stream_.UploadRaw(big.data(), big.size(), 32), 0u);
  EXPECT_EQ(sync_.waits, 1u) << "the second wrap waits for the first one's fence";
  EXPECT_EQ(sync_.fences_deleted, 1u);
  EXPECT_EQ(sync_.fences_made, 2u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlVertexStreamTest, OversizeDrawsGetTheirOwnStorage) {
  // One byte more than the ring can hold, which is the smallest oversize upload.
  std::vector<char> huge(GlVertexStream::kRingBytes + 1, 2);
  const char small[64] = {};
  EXPECT_EQ(stream_.UploadRaw(small, 64, 32), 0u);
  EXPECT_EQ(stream_.UploadRaw(huge.data(), huge.size(), 1), 0u);
  EXPECT_FALSE(stream_.ring_allocated());
  GLint64 size = 0;
  glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(uint64_t(size), huge.size());
  const uint64_t generation = stream_.generation();
  EXPECT_EQ(stream_.UploadRaw(small, 64, 32), 0u) << "a new ring";
  EXPECT_TRUE(stream_.ring_allocated());
  EXPECT_EQ(stream_.generation(), generation + 1);
  glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(uint64_t(size), GlVertexStream::kRingBytes);
}

TEST_F(GlVertexStreamTest, EndDrawRunUnbindsTheRun) {
  stream_.BeginDrawRun();
  stream_.BindForDraw(cache_);
  stream_.EndDrawRun(cache_);
  EXPECT_FALSE(stream_.run_open());
  // Starts at -1 so that a query that writes nothing cannot pass for the unbound value 0.
  GLint vao = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
  EXPECT_EQ(vao, 0);
}

}  // namespace
