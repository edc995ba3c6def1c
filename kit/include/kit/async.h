#pragma once
// Background loading.
#include "kit/types.h"

int SetAsyncLoading(int enabled);  // loads started while on run on loader threads
int GetPendingLoadCount();         // the game's loads not finished yet
int GetHandleLoadState(KitHandle handle);  // 1 pending, 0 usable, -1 failed
