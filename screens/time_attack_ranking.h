#pragma once
// The Time Attack ranking: the five best times of one course.
#include <cstdint>

// Caption of a course index 0..11 ("" outside).
const char* GetRankingCourseCaption(int courseIndex);
// Minutes, seconds and hundredths of a RaceTime as the rank rows show them.
struct RankingTimeParts {
  int64_t minutes, seconds, hundredths;
};
RankingTimeParts SplitRankingTime(int64_t time);
