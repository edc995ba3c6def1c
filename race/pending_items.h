#pragma once
// The item steps the kart update calls now live in race/items_logic.h.
#include "race/items_logic.h"
