// Every text of every front-end screen, as the real game draws it at both sizes (the front-end
// tour, drawn headless), against the picture under it: a text lies well inside the band or a
// panel or well clear of it, never on an edge, and covers none of the picture's drawings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pictures.h"
#include "tests/support/sample_data.h"
#include "tour.h"

namespace {

namespace fs = std::filesystem;

// The shell's fonts at 640x360 (doubled at 1280x720): a font of size N fills a line N pixels
// tall, its edge rim of 2 (3 at 1280x720) hanging over the line on every side.
float LineHeight(const std::string& font) {
  if (font == "large") return 24;
  if (font == "medium") return 20;
  return 12;
}

// Room left between a text's rim and an edge or a drawing, at 640x360.
constexpr float kRoom = 2;

class ScreenTextsOnPictures : public ::testing::TestWithParam<bool> {};

TEST_P(ScreenTextsOnPictures, LieInsideABandOrPanelOrClearOfItAndCoverNoDrawing) {
  if (!test_support::HaveSampleData(DATAGEN_E2E_DATA_BIN)) return;
  const bool large = GetParam();
  const float k = large ? 2 : 1, rim = large ? 3 : 2;
  const fs::path folder = fs::path(DATAGEN_E2E_RUN_ROOT) / (large ? "1280x720" : "640x360");
  const std::string error =
      front_end_tour::RunTour(folder, DATAGEN_E2E_DATA_BIN, large, front_end_tour::Output::Texts);
  ASSERT_EQ(error, "");

  const std::vector<front_end_tour::ShownScreen> screens = front_end_tour::ReadShownScreens(folder);
  ASSERT_EQ(screens.size(), front_end_tour::StopNames().size());
  for (const front_end_tour::ShownScreen& screen : screens) {
    SCOPED_TRACE(screen.stop + " on " + screen.picture);
    const datagen::ScreenLayout layout = datagen::GetScreenLayout(screen.picture);
    EXPECT_FALSE(layout.marks.empty()) << "a screen picture the layouts do not know";
    EXPECT_FALSE(screen.texts.empty());
    for (const front_end_tour::ShownText& t : screen.texts) {
      const datagen::Box box{t.x - rim, t.y - rim, t.x + t.width + rim, t.y + LineHeight(t.font) * k + rim};
      EXPECT_EQ(datagen::FindCrowding(layout, k, box, kRoom), "")
          << t.font << " \"" << t.text << "\" at " << t.x << "," << t.y << ", " << t.width << " wide";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothSizes, ScreenTextsOnPictures, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Large" : "Small"; });

}  // namespace
