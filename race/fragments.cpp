/*
 * Owns the burst pool; clearing it marks every burst free.
 */
#include "race/fragments.h"

FragmentBurst FragmentBurstPool[FragmentBurstCount];

void ClearFragmentBursts() {
  for (FragmentBurst& burst : FragmentBurstPool) burst.state = 0;
}
