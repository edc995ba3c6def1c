#pragma once
// Item steps the kart update calls, written elsewhere; the weak stubs in pending_items.cpp keep
// the build linking until they are (delete both files then: a weak stub in the same static
// library can win over the real function).

// The player's item step: the press of C uses the held item (takes the press).
void UsePlayerItem();
// The player's roulette: counts the frames and draws the item at its end.
void UpdatePlayerRoulette();
// A computer kart's item step: use delay, roulette, item use.
void UpdateComputerItems(int kart);
// Karts driving through item boxes take them.
void CollectItemBoxes();
