// Headless drawing measures and converts exactly as the GL path does: the same kit started once
// with a context and once without, asked the same questions.
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "kit/camera.h"
#include "kit/text.h"

namespace {

struct Answers {
  std::vector<int> widths;
  std::vector<float> screen;  // x, y, depth of each point
  bool operator==(const Answers&) const = default;
};

// Text widths of every font kind, and world points seen from a turned camera on a target of
// another size than the screen.
Answers Ask() {
  Answers a;
  struct FontCase {
    int size, type, edge;
  };
  const FontCase fonts[] = {{12, 1, 2}, {20, 35, 2}, {16, 0, 0}, {40, 35, 3}};
  const char* texts[] = {"あなたの順位 10位", "50円をもらった!!", "★★★★★★", "タイム 01:23.45", "        加速"};
  for (const FontCase& f : fonts) {
    const KitHandle font = CreateFontToHandle("メイリオ", f.size, 9, f.type, -1, f.edge, 0, -1);
    for (const char* t : texts) a.widths.push_back(GetTextWidth(t, CountCharacters(t), font));
    a.widths.push_back(GetFormattedTextWidth(font, "%d位 %02lld:%02lld.%02lld", 3, 1LL, 2LL, 3LL));
    DeleteHandle(font);
  }
  const KitHandle target = CreateOffscreenImage(200, 120, 0);
  for (KitHandle t : {target, DrawTargetBackBuffer}) {
    SelectDrawTarget(t);
    SetCameraClipDistances(5, 1000);
    SetCameraPose({10, 20, -30}, 0.3f, -0.4f, 0.1f);
    for (Vector3 p : {Vector3{0, 0, 0}, Vector3{40, -5, 60}, Vector3{-25, 30, 10}}) {
      const Vector3 s = ConvertWorldToScreen(p);
      a.screen.insert(a.screen.end(), {s.x, s.y, s.z});
    }
  }
  return a;
}

class HeadlessAndGl : public KitFolderTest<320, 180> {
 protected:
  Answers Run(bool headless) {
    UseHeadlessDrawingForTesting(headless);
    SetScreenMode(kW, kH, 32, 60);
    EXPECT_EQ(InitializeKit(), 0);
    Answers a = Ask();
    ShutDownKit();
    UseHeadlessDrawingForTesting(false);
    return a;
  }
};

TEST_F(HeadlessAndGl, TextWidthsAndScreenPositionsAreTheSame) {
  ASSERT_NO_FATAL_FAILURE(EnterOwnFolder());
  const Answers gl = Run(false);
  const Answers headless = Run(true);
  ASSERT_EQ(gl.widths.size(), 24u);
  for (int w : gl.widths) EXPECT_GT(w, 0);
  EXPECT_EQ(headless.widths, gl.widths);
  EXPECT_EQ(headless.screen, gl.screen);
}

}  // namespace
