#pragma once
// What items do: their flight, the item boxes and the lottery, their use by the player and the
// computer drivers, their hits on karts, the UFO and the Star. The records are in race/items.h;
// UpdateItemsInFlight (race/race_scene.h) advances every pool once a frame.
#include <cstdint>
#include "kit/types.h"
#include "race/items.h"
#include "race/race_scene.h"

// ---- flight (item_flight.cpp) ----

// Radius of every item object in its course collision.
constexpr float ItemCourseRadius = 5.0f;
constexpr float ItemGravity = 0.05f;
constexpr float ItemFallLimit = -9.0f;
// Frames an object lives before it fades (GreenComa, Tatumaki and IceBall; MagnetComa; Oil).
constexpr int32_t ThrownItemLife = 900;
constexpr int32_t MagnetComaLife = 1200;
constexpr int32_t OilLife = 1800;
constexpr int32_t BakudanFuse = 300;

// One pool's step for one slot (UpdateItemsInFlight runs them in its fixed order).
void UpdateThrownItemSlot(ItemKind kind, int slot);  // GreenComa, MagnetComa, Tatumaki, IceBall
void UpdateOilSlot(int slot);
void UpdateBakudanSlot(int slot);
void UpdateDiamonds();

// ---- item boxes, roulette and lottery (item_boxes.cpp) ----

// Karts driving through item boxes take them (the last step of UpdateKarts).
void CollectItemBoxes();
// Draws the held kind and extra uses of `kart` from the row of its race position.
void RollItemLottery(int kart);
// The player's roulette: counts the frames and draws the item at its end (repeat rule included).
void UpdatePlayerRoulette();
// A computer kart's roulette (the attract demo's kart 0 too).
void UpdateComputerRoulette(int kart);
// The three direction draws of a computer kart's item: the second draw's match gives `secondValue`
// (0 at the roulette end and after a triple use, 1 at a box pick-up).
void DrawThrowDirection(int kart, int32_t secondValue);

struct ItemLotteryRung {
  int32_t upperBound;  // inclusive, on a draw 0..999
  ItemKind kind;
  int32_t extraUses;
};
constexpr int ItemLotteryRows = 12;
constexpr int ItemLotteryMaxRungs = 13;
struct ItemLotteryRow {
  int32_t count;
  ItemLotteryRung rungs[ItemLotteryMaxRungs];
};
extern const ItemLotteryRow ItemLotteryTable[ItemLotteryRows];
// The rung of `row` that a draw of 0..999 lands on; null for a row outside 0..11.
const ItemLotteryRung* FindLotteryRung(int row, int draw);

// The roulette lengths.
constexpr int32_t PlayerRouletteLength = 120;
constexpr int32_t ComputerItemUseDelay = 60;

// ---- item use (item_use.cpp) ----

// The player's item step: a press of C uses the held item (the press is taken either way).
void UsePlayerItem();
// A computer kart's item step: use delay, roulette, item use.
void UpdateComputerItems(int kart);
// The lowest Free slot of a pool, -1 when all 256 are in use.
int FindFreeItemSlot(ItemKind kind);

// ---- hits on karts (item_hits.cpp) ----

constexpr float ShellTouchRadius = 13.333332f;  // GreenComa, MagnetComa, Tatumaki, IceBall
constexpr float OilTouchRadius = 10.0f;
constexpr float BakudanTouchRadius = 10.0f;
constexpr float BlastTouchRadius = 50.0f;  // Bakudan and UFO explosions
constexpr float DiamondTouchRadius = 12.5f;
constexpr float ItemBoxTouchRadius = 13.333332f;

// (radius - d) * 0.5 >= 0 with d the 3D distance: a distance equal to the radius touches,
// a NaN does not.
bool IsTouching(Vector3 kartPosition, Vector3 objectPosition, float radius);
// 255 - min(255, trunc(|dx| + |dy| + |dz|) / 10) from the object to kart 0.
int ItemSoundVolume(Vector3 objectPosition);
bool IsKartShielded(int kart);
bool IsKartVulnerable(int kart);
// The three effects an item has on a kart.
void ApplySpinEffect(int kart);
void ApplyLaunchEffect(int kart);
void ApplyFreezeEffect(int kart);
// ItemDamage for kart 0 outside the attract demo, sound effects on.
void PlayDamageSound(int kart);
// A GreenComa spin or Tatumaki launch in a Mission Run with the AvoidItems goal ends it failed.
void CheckAvoidItemsMission();

// The kart tests of one slot against every kart, in kart order.
void TestGreenComaHits(int slot);
void TestMagnetComaHits(int slot);
void TestTatumakiHits(int slot);
void TestIceBallHits(int slot);
void TestOilHits(int slot);
// A ticking bomb against the karts (before it moves this frame).
void TestBakudanContact(int slot);
// An exploding bomb's blast (opacity before this frame's decrement).
void TestBakudanBlast(int slot);
// The explosion sound of a bomb at the distance volume (sound effects on, not the demo).
void PlayBakudanExplosion(int slot);
// A MagnetComa's target lock and homing step.
void SteerMagnetComa(int slot);

// ---- UFO and Star (ufo_star.cpp) ----

void UpdateUfoSlot(int slot);
void UpdateStarStrike();
