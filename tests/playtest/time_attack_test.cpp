// Time Attack on each of the 12 courses in one session, the first one restarted from the pause
// panel; every time is on the results panel, in "save.dat" and on the ranking screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_texts.h"
#include "player.h"
#include "screen_lines.h"

namespace player {
namespace {

// These are colours for places 1 to 5. Only the ranking uses them (coloured is true), so the first
// three places get their own colour; the results panel draws every place white.
const char* const kPlaceColours[] = {"#FFC828", "#C8C8C8", "#8C4600", "white", "white"};
// This is the time an empty place shows. Each course gets exactly one record, so places 2 to 5
// always show it.
constexpr int64_t kNoTime = 59999999999;

// The cup is the index divided by 3, and the course is the remainder plus one. For example, index
// 7 gives the third cup name followed by " コース2".
std::string CourseCaption(int courseIndex) {
  return std::string(kCupNames[courseIndex / 3]) + " コース" + std::to_string(courseIndex % 3 + 1);
}

// The five places of a course with one time stored.
std::vector<std::string> Places(const Layout& at, int64_t best, const char* font, int y0, bool coloured) {
  std::vector<std::string> lines;
  // Place p is drawn 25 units below place p-1, starting at y0, and only the first place shows the
  // stored time.
  for (int p = 0; p < 5; ++p)
    lines.push_back(at.Text(font, kCentred, y0 + 25 * p, coloured ? kPlaceColours[p] : "white",
                            std::to_string(p + 1) + "位 " + TimeText(p == 0 ? best : kNoTime)));
  return lines;
}

TEST(TimeAttack, EveryCourseTimeReachesTheResultsTheSaveAndTheRanking) {
  Scenario s;
  s.frameLimit = 150000;
  for (int course = 0; course < 12; ++course) {
    AddTitleEntry(&s.steps, 1);
    s.steps.push_back({SceneId::FigureSelect, Key(KeyCode::Enter)});
    // Right presses pick the cup and Down presses pick the course. Course 7, for example, takes
    // two Rights, Enter, then one Down.
    AddPresses(&s.steps, SceneId::CupSelect, KeyCode::Right, course / 3);
    s.steps.push_back({SceneId::CupSelect, Key(KeyCode::Enter)});
    AddPresses(&s.steps, SceneId::CupSelect, KeyCode::Down, course % 3);
    // Only the first course saves this screen, and it is checked below.
    s.steps.push_back({SceneId::CupSelect, Key(KeyCode::Enter), course == 0 ? "course step" : ""});
  }
  AddTitleEntry(&s.steps, 6);
  // The ranking opens on the course raced last.
  for (int course = 11; course > 0; --course)
    s.steps.push_back({SceneId::TimeAttackRanking, Key(KeyCode::Left), "ranking" + std::to_string(course)});
  // Each Left press saved the course shown before it (ranking11 down to ranking1), so X saves the
  // screen for course 0.
  s.steps.push_back({SceneId::TimeAttackRanking, Key(KeyCode::X), "ranking0"});
  s.steps.push_back({SceneId::Title, Key(KeyCode::Escape)});
  // Race 1 is paused at 150 and restarted with R, so it never finishes, and the restart becomes
  // race 2.
  s.plan = [](int race) {
    RacePlan plan;
    if (race == 1) {
      plan.pauseAt = 150;
      plan.pauseKey = Key(KeyCode::R);
    }
    return plan;
  };
  const Played played = Play("time_attack", s);
  const game_run::RunFacts& run = played.run;
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // There are 13 races: the abandoned first one plus twelve courses.
  ASSERT_EQ(run.Fact("races"), 13);

  const Layout at;
  // The restart from the pause panel: the same course again from its countdown.
  ExpectTexts(played.Screen("course step"),
              {at.Text("large", kCentred, 50, "white", "コースセレクト"),
               at.Text("large", kCentred, 125, "blue", "コース1"), at.Text("large", kCentred, 175, "white", "コース2"),
               at.Text("large", kCentred, 225, "white", "コース3")},
              "course step");
  ExpectTexts(played.Screen("race1.paused"),
              {at.Text("large", 10, 10, "white", "タイム " + TimeText(run.Fact("race1.pausedTime"))),
               at.Text("large", 450, 10, "white", "ラップ 1/" + std::to_string(run.Fact("race1.laps"))),
               at.Text("medium", kCentred, 220, "white", "一時停止中"),
               at.Text("small", kCentred, 255, "white", "Tabキー 一時停止解除"),
               at.Text("small", kCentred, 270, "white", "Rキー スタートをやり直す"),
               at.Text("small", kCentred, 285, "white", "Xキー タイトル画面へ戻る")},
              "race1.paused");
  EXPECT_EQ(run.Fact("race1.courseIndex"), 0);
  EXPECT_EQ(run.Fact("race1.time"), -1000);  // never finished

  std::string save = NewSaveFile(0);
  for (int course = 0; course < 12; ++course) {
    // Race 1 was the abandoned one, so course c is race c + 2.
    const std::string r = "race" + std::to_string(course + 2);
    SCOPED_TRACE(r);
    EXPECT_EQ(run.Fact(r + ".timeAttack"), 1);
    EXPECT_EQ(run.Fact(r + ".courseIndex"), course);
    EXPECT_EQ(run.Fact(r + ".engineClass"), 2);
    EXPECT_EQ(run.Fact(r + ".kartCount"), 1);
    const std::string laps = std::to_string(run.Fact(r + ".laps"));
    // The countdown shows a zero time, lap 1 and the course caption.
    ExpectTexts(played.Screen(r + ".countdown"),
                {at.Text("large", 10, 10, "white", "タイム 00:00.00"),
                 at.Text("large", 450, 10, "white", "ラップ 1/" + laps),
                 at.Text("large", kCentred, 50, "white", CourseCaption(course))},
                r + ".countdown");
    const int64_t time = run.Fact(r + ".time");
    ASSERT_GT(time, 0);
    std::vector<std::string> results = {
        at.Text("large", 10, 10, "white", "タイム " + TimeText(time)),
        at.Text("large", 450, 10, "white", "ラップ " + laps + "/" + laps),
        at.Text("large", kCentred, 50, "white", "今回のタイム " + TimeText(time)),
        at.Text("medium", kCentred, 250, "white", "Enterキーを押してください。")};
    // On the results panel every place is white, and only the first place holds the new time.
    for (const std::string& line : Places(at, time, "large", 100, false)) results.push_back(line);
    ExpectTexts(played.Screen(r + ".results"), results, r + ".results");

    std::vector<std::string> ranking = {at.Text("large", kCentred, 50, "white", "タイムアタックランキング"),
                                        at.Text("medium", kCentred, 100, "white", CourseCaption(course)),
                                        at.Text("small", kCentred, 290, "white", "カーソル左右キーでコース選択"),
                                        at.Text("small", kCentred, 305, "white", "Xキーで戻る")};
    for (const std::string& line : Places(at, time, "medium", 160, true)) ranking.push_back(line);
    ExpectTexts(played.Screen("ranking" + std::to_string(course)), ranking, "ranking" + std::to_string(course));
    // Each course holds five 8-byte places after offset 18. Course 3's first place, for example,
    // starts at 18 + 3 * 40 = 138.
    PutInt64(&save, 18 + size_t(course) * 5 * 8, time);
  }
  // Every record went to the file at its course's place; nothing else changed.
  EXPECT_EQ(played.save.raw, save);
  // This confirms that the save file's own reader finds the last course's record at the same
  // place.
  EXPECT_EQ(played.save.BestTime(11, 0), run.Fact("race13.time"));
}

}  // namespace
}  // namespace player
