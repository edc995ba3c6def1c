#pragma once
// The Mission Run mission select: the five missions of a level with their stored ranks, goals
// and rank limits.
#include <cstdint>

// The two goal lines and four rank lines of a mission, formatted; false (lines empty) for a
// level or mission outside 0..4.
struct MissionTextLines {
  char goal[2][64];
  char ranks[4][64];
};
bool FormatMissionTexts(int missionLevel, int mission, MissionTextLines* lines);

// Caption of a stored MissionRank value ("ランク - " .. "ランク A "); "" for other values.
const char* GetMissionRankCaption(int rank);

// Diamonds named in each level's fifth mission goal.
extern const int32_t MissionDiamondGoals[5];
