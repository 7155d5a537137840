// The module's side of the import interface: every import of the list is declared and reached, and
// the platform forwarders pass their arguments and results by the forwarding rule.
#include "game/platform/imports.h"
#include "game/platform/platform.h"
#include "game/testkit/qtest.h"
#if __has_include("game/platform/math_imports.h")
#include "game/platform/math_imports.h"
#define QR_HAVE_MATH_IMPORTS 1
#endif

QR_IMPORT("qrtest_depth") u32 qrtest_depth();

namespace {

#define QR_ZERO_ARGS(...) QR_IMPORT_CAT(QR_ZERO_, QR_IMPORT_NARG(__VA_ARGS__))(__VA_ARGS__)
#define QR_ZERO_0()
#define QR_ZERO_1(a) a{}
#define QR_ZERO_2(a, b) a{}, b{}
#define QR_ZERO_3(a, b, c) a{}, b{}, c{}
#define QR_ZERO_4(a, b, c, d) a{}, b{}, c{}, d{}
#define QR_ZERO_5(a, b, c, d, e) a{}, b{}, c{}, d{}, e{}
#define QR_ZERO_6(a, b, c, d, e, f) a{}, b{}, c{}, d{}, e{}, f{}
#define QR_ZERO_7(a, b, c, d, e, f, g) a{}, b{}, c{}, d{}, e{}, f{}, g{}
#define QR_ZERO_8(a, b, c, d, e, f, g, h) a{}, b{}, c{}, d{}, e{}, f{}, g{}, h{}
#define QR_ZERO_9(a, b, c, d, e, f, g, h, i) a{}, b{}, c{}, d{}, e{}, f{}, g{}, h{}, i{}
#define QR_CALL_M(name, ...) name(QR_ZERO_ARGS(__VA_ARGS__));
#if QR_HAVE_MATH_IMPORTS
#define QR_CALL_O(name, ...) QR_CALL_M(name, __VA_ARGS__)
#else
#define QR_CALL_O(name, ...)
#endif
#define QR_CALL_H(name, ...)
#define QR_CALL(use, crossing, result, name, ...) QR_CALL_##use(name, __VA_ARGS__)
#define QR_CALL_FAMILY(family, list) list(QR_CALL)

// Nests n module functions, then runs f at the bottom.
template <typename F>
__attribute__((noinline)) u32 Nest(u32 n, F f) {
  if (n == 0) {
    f();
    return 0;
  }
  volatile u32 r = Nest(n - 1, f);
  return r + 1;
}

}  // namespace

// Reaching every import makes the test module import the whole list (checked on the host).
QT_TEST(Imports, EveryImportIsReached) {
  QR_IMPORT_FAMILIES(QR_CALL_FAMILY)
  QT_EXPECT_EQ(qt::Calls("orve_time_ticks"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_blend_skin"), 1u);
}

QT_TEST(Forwarders, NarrowIntegersTravelAsTheir32BitValues) {
  Platform::Audio::SetVoiceVolume(3, -1, 300);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_volume"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 1), u64(-1));
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 2), 300u);
  Platform::Audio::SetVoicePitch(1, 0xFFFF);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_pitch", 0, 1), 0xFFFFu);
  Platform::Audio::SetVoiceReverb(1, true);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_reverb", 0, 1), 1u);
}

QT_TEST(Forwarders, BoolResultsAreOneForAnyNonZeroValue) {
  qt::SetReturn("orve_graphics_is_pal_display", 7);
  qt::SetReturn("orve_audio_is_music_ready", 0x100);
  qt::SetReturn("orve_math_finish_ray_triangle", 0x80000000u);
  QT_EXPECT_EQ(u32(Platform::Graphics::IsPalDisplay()), 1u);
  QT_EXPECT_EQ(u32(Platform::Audio::IsMusicReady(0)), 1u);
  QT_EXPECT_EQ(u32(Platform::Math::FinishRayTriangle(nullptr)), 1u);
  qt::SetReturn("orve_graphics_is_pal_display", 0);
  QT_EXPECT_EQ(u32(Platform::Graphics::IsPalDisplay()), 0u);
  // Other results come back unchanged.
  qt::SetReturn("orve_audio_play_music", 7);
  QT_EXPECT_EQ(Platform::Audio::PlayMusic(2), 7);
}

QT_TEST(Forwarders, FloatsAndWideResultsCrossUnchanged) {
  qt::SetReturn("orve_graphics_widescreen_aspect", 0x3FE38E39u);  // 1.7777778f
  QT_EXPECT_BITS(Platform::Graphics::WidescreenAspect(), 0x3FE38E39u);
  qt::SetReturn("orve_time_ticks", 0x123456789ABCDEFull);
  QT_EXPECT_EQ(u64(Platform::Time::Ticks()), 0x123456789ABCDEFull);
  Platform::Math::Lerp(nullptr, nullptr, 0.25f, nullptr);
  QT_EXPECT_EQ(qt::CallArg("orve_math_lerp", 0, 2), 0x3E800000u);
}

QT_TEST(Forwarders, RecordResultsAreWrittenAtTheAddressPassed) {
  Platform::System::LocalTimeRecord t = Platform::System::LocalTime();
  (void)t;
  QT_EXPECT_EQ(qt::Calls("orve_system_local_time"), 1u);
  const u64 at = qt::CallArg("orve_system_local_time", 0, 0);
  QT_EXPECT_TRUE(at != 0 && at < 0x40000u);  // a record on the data stack
  Platform::Graphics::CullResult();
  QT_EXPECT_EQ(qt::Calls("orve_graphics_cull_result"), 1u);
  qt::Fake("orve_graphics_end_screen_model");
  qt::SetReturn("orve_graphics_end_screen_model", 42);
  QT_EXPECT_EQ(GuestAddress(Platform::Graphics::EndScreenModel()), 42u);
}

QT_TEST_TRAPS(Forwarders, AForwarderAtDepthFiveHundredTrapsBeforeTheImport, 10) {
  const u32 base = qrtest_depth();
  // Nest(k) adds k + 1 frames (the call of f is inlined): 500 are active when the forwarder enters.
  Nest(500 - base - 1, [] { Platform::Audio::Reset(); });
  QT_FAIL("the forwarder ran");
}
