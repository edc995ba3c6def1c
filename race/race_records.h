#pragma once
// Every record the race shares: include this one header.
#include "race/course_objects.h"
#include "race/fragments.h"
#include "race/items.h"
#include "race/kart_state.h"
#include "race/race_state.h"
