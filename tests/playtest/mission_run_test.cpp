// Mission Run through all five levels: the player holds every rank of levels 1 to 4 but that of
// mission 3, which each level asks for the time alone; the rank the bot earns there is what
// shows the next level on the level select. The first run is retried with R.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player.h"
#include "screen_lines.h"

namespace player {
namespace {

// Mission 3 of each level: the seconds for ranks A, B and C (A is also the goal's time).
const int kMission3Limits[5][3] = {{12, 14, 16}, {53, 56, 60}, {65, 68, 70}, {86, 87, 88}, {149, 150, 151}};
const char* const kRankCaptions[] = {"ランク - ", "ランク D ", "ランク C ", "ランク B ", "ランク A "};
const char* const kResultRanks[] = {"", "ランク D", "ランク C", "ランク B", "ランク A"};

// Level 4 opens level 5 only with rank A everywhere; the others need C.
int HeldRank(int level) { return level == 3 ? 4 : 2; }

int RankOfTime(int level, int64_t ticks) {
  for (int r = 0; r < 3; ++r)
    if (ticks <= int64_t(kMission3Limits[level][r]) * 10000000) return 4 - r;
  return 1;
}

std::vector<std::string> LevelSelect(const Layout& at, int levels) {
  std::vector<std::string> lines = {at.Text("large", kCentred, 50, "white", "ミッションランレベルセレクト")};
  for (int n = 0; n < levels; ++n)
    lines.push_back(at.Text("medium", kCentred, 175 + 25 * n, n == 0 ? "blue" : "white", "レベル " + std::to_string(n + 1)));
  return lines;
}

std::vector<std::string> MissionSelect(const Layout& at, int level) {
  const int* limits = kMission3Limits[level];
  std::vector<std::string> lines = {
      at.Text("large", kCentred, 50, "white", "ミッションラン レベル" + std::to_string(level + 1)),
      at.Text("small", 370, 180, "white", std::to_string(limits[0]) + "秒以内に"),
      at.Text("small", 370, 195, "white", "ゴールを目指せ!!"),
      at.Text("small", 370, 225, "white", std::to_string(limits[0]) + "秒以内 ランクA"),
      at.Text("small", 370, 240, "white", std::to_string(limits[1]) + "秒以内 ランクB"),
      at.Text("small", 370, 255, "white", std::to_string(limits[2]) + "秒以内 ランクC"),
      at.Text("small", 370, 270, "white", std::to_string(limits[2]) + "秒以上 ランクD")};
  for (int m = 0; m < 5; ++m) {
    lines.push_back(at.Text("medium", 60, 180 + 21 * m, m == 2 ? "blue" : "white", "ミッション " + std::to_string(m + 1)));
    const int held = level < 4 && m != 2 ? HeldRank(level) : 0;
    lines.push_back(at.Text("small", 215, 184 + 21 * m, "white", kRankCaptions[held]));
  }
  return lines;
}

TEST(MissionRun, EveryLevelPlayedItsRankOpensTheNext) {
  std::string save = NewSaveFile(0);
  for (int level = 0; level < 4; ++level)
    for (int m : {0, 1, 3, 4}) save[1010 + size_t(level * 5 + m)] = char(HeldRank(level));

  Scenario s;
  s.frameLimit = 120000;
  for (int level = 0; level < 5; ++level) {
    AddTitleEntry(&s.steps, 3);
    const std::string levels = "levels" + std::to_string(level + 1);
    if (level == 0) {
      s.steps.push_back({SceneId::MissionRunLevelSelect, Key(KeyCode::Enter), levels});
      AddPresses(&s.steps, SceneId::MissionRunMissionSelect, KeyCode::Down, 2);
    } else {
      s.steps.push_back({SceneId::MissionRunLevelSelect, Key(KeyCode::Down), levels});
      AddPresses(&s.steps, SceneId::MissionRunLevelSelect, KeyCode::Down, level - 1);
      s.steps.push_back({SceneId::MissionRunLevelSelect, Key(KeyCode::Enter)});
    }
    // The mission cursor stays on mission 3 from one visit to the next.
    s.steps.push_back({SceneId::MissionRunMissionSelect, Key(KeyCode::Enter), "missions" + std::to_string(level + 1)});
    s.steps.push_back({SceneId::FigureSelect, Key(KeyCode::Enter)});
  }
  AddTitleEntry(&s.steps, 3);
  s.steps.push_back({SceneId::MissionRunLevelSelect, Key(KeyCode::Escape), "levels6"});
  s.plan = [](int race) {
    RacePlan plan;
    if (race == 1) plan.resultKey = Key(KeyCode::R);
    return plan;
  };
  const Played played = Play("mission_run", s, save);
  const game_run::RunFacts& run = played.run;
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ASSERT_EQ(run.Fact("races"), 6);

  const Layout at;
  for (int race = 1; race <= 6; ++race) {
    const int level = race < 3 ? 0 : race - 2;
    const std::string r = "race" + std::to_string(race);
    SCOPED_TRACE(r);
    EXPECT_EQ(run.Fact(r + ".missionRun"), 1);
    EXPECT_EQ(run.Fact(r + ".missionLevel"), level);
    EXPECT_EQ(run.Fact(r + ".mission"), 2);
    EXPECT_EQ(run.Fact(r + ".kartCount"), 1);
    EXPECT_EQ(run.Fact(r + ".playerKart"), 0);
    // No course title, lap count or place in a Mission Run against the clock.
    ExpectTexts(played.Screen(r + ".countdown"), {at.Text("large", 10, 10, "white", "タイム 00:00.00")},
                r + ".countdown");
    const int64_t time = run.Fact(r + ".time");
    ASSERT_GT(time, 0);
    const int rank = RankOfTime(level, time);
    EXPECT_EQ(run.Fact(r + ".missionFailed"), 0);
    EXPECT_EQ(run.Fact(r + ".missionRank"), rank);
    ExpectTexts(played.Screen(r + ".results"),
                {at.Text("large", 10, 10, "white", "タイム " + TimeText(time)),
                 at.Text("medium", kCentred, 50, "white", "ミッション成功!!"),
                 at.Text("large", kCentred, 125, "white", kResultRanks[rank]),
                 at.Text("medium", kCentred, 200, "white", "Enterキーでタイトルへ戻る"),
                 at.Text("medium", kCentred, 225, "white", "Rキーで再挑戦")},
                r + ".results");
    // The rank earned is what opens the next level.
    EXPECT_GE(rank, HeldRank(level)) << "level " << level + 1 << " in " << TimeText(time);
    save[1010 + size_t(level * 5 + 2)] = char(std::max<int>(rank, uint8_t(save[1010 + size_t(level * 5 + 2)])));
  }
  for (int level = 0; level < 5; ++level) {
    ExpectTexts(played.Screen("levels" + std::to_string(level + 1)), LevelSelect(at, level + 1),
                "levels" + std::to_string(level + 1));
    ExpectTexts(played.Screen("missions" + std::to_string(level + 1)), MissionSelect(at, level),
                "missions" + std::to_string(level + 1));
  }
  ExpectTexts(played.Screen("levels6"), LevelSelect(at, 5), "levels6");
  // The ranks earned went to the file; nothing else changed.
  EXPECT_EQ(played.save.raw, save);
}

}  // namespace
}  // namespace player
