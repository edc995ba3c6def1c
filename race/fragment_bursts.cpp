#include "race/race_drawing.h"

void SpawnFragmentBurst(int, FragmentSource) {}
void UpdateAndDrawFragments() {}
