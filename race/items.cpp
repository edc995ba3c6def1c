/*
 * Defines the item pools, the single Star record and the Mission Run counters that the item code
 * shares, and clears them for a new race.
 */
#include "race/items.h"

ItemSlotPool GreenComaPool;
ItemSlotPool MagnetComaPool;
ItemSlotPool TatumakiPool;
ItemSlotPool IceBallPool;
OilPoolRecord OilPool;
BakudanPoolRecord BakudanPool;
UfoPoolRecord UfoPool;
DiamondPoolRecord DiamondPool;
StarStrikeRecord StarStrike;
int32_t MissionGreenComaCount = 0;
int32_t MissionTatumakiCount = 0;
int32_t DiamondsLeft = 0;

void ResetItemPools() {
  for (int i = 0; i < ItemPoolSize; ++i) {
    GreenComaPool.state[i] = ItemSlotState::Free;
    MagnetComaPool.state[i] = ItemSlotState::Free;
    OilPool.state[i] = ItemSlotState::Free;
    BakudanPool.state[i] = BakudanState::Free;
    TatumakiPool.state[i] = ItemSlotState::Free;
    UfoPool.state[i] = UfoState::Free;
    IceBallPool.state[i] = ItemSlotState::Free;
    // Diamonds use present instead of a state; 0 takes them off the course.
    DiamondPool.present[i] = 0;
  }
  StarStrike.state = StarState::Idle;
  MissionGreenComaCount = 0;
  MissionTatumakiCount = 0;
  DiamondsLeft = 0;
}
