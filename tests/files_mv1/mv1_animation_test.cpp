// MV1 animations, shapes, physics and the whole load.
#include <gtest/gtest.h>

#include "mv1_fixture.h"

mv1w::Model SmallFullModel() { return TriangleModel(); }
