// Weak stand-ins for the item steps until they are written.
#include "race/pending_items.h"

__attribute__((weak)) void UsePlayerItem() {}
__attribute__((weak)) void UpdatePlayerRoulette() {}
__attribute__((weak)) void UpdateComputerItems(int) {}
__attribute__((weak)) void CollectItemBoxes() {}
