// Every boundary header compiles together in one translation unit.
#include "kit/async.h"
#include "kit/camera.h"
#include "kit/collision.h"
#include "kit/datafile.h"
#include "kit/draw2d.h"
#include "kit/files.h"
#include "kit/image.h"
#include "kit/input.h"
#include "kit/light.h"
#include "kit/math.h"
#include "kit/model.h"
#include "kit/sound.h"
#include "kit/strings.h"
#include "kit/system.h"
#include "kit/testing.h"
#include "kit/text.h"
#include "kit/threads.h"
#include "kit/types.h"
#include "kit/win32.h"

#include <gtest/gtest.h>

// These enum and constant values are pinned to fixed integers, so renumbering PlayType, BlendMode,
// KeyCode or the back-buffer draw target fails here instead of silently changing any value that is
// stored or passed on as a plain number.
TEST(KitBoundary, SharedValuesKeepTheirNumbers) {
  EXPECT_EQ(static_cast<int>(PlayType::Background), 1);
  EXPECT_EQ(static_cast<int>(PlayType::Loop), 3);
  EXPECT_EQ(static_cast<int>(BlendMode::Alpha), 1);
  EXPECT_EQ(DrawTargetBackBuffer, -2);
  EXPECT_EQ(static_cast<int>(KeyCode::Enter), 28);
  EXPECT_EQ(static_cast<int>(KeyCode::Down), 208);
}
