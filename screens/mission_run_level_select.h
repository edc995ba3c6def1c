#pragma once
// The Mission Run level select: the levels unlocked by the stored mission ranks.
#include <cstdint>

// Highest selectable level index 0..4; recomputed by the update every frame.
extern int32_t UnlockedMissionLevel;

// The unlock rule over SaveData.missionRanks: levels 1 to 3 with every rank C or better
// unlock the next, level 4 with every rank A unlocks level 5; the last test that holds wins.
int32_t ComputeUnlockedMissionLevel();
