// Race steps not written yet; this file goes away when they are.
#include "race/driving.h"
#include "race/race_scene.h"

void UpdateKarts() {}
void UpdatePlayerKart() {}
void UpdateComputerKart(int) {}
void UpdatePlayerSpeedState() {}
void UpdateComputerSpeedState(int) {}
void CapKartSpeed(int, float) {}
void CollideKarts() {}
