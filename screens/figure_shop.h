#pragma once
// The figure shop, and the notice and purchase step it shares with the kart shop.
#include <cstdint>

// The notice under a shop's buying hint; kept across visits of either shop.
enum class ShopMessageKind : int32_t { None = 0, NotEnoughMoney = 1, SoldOut = 2 };
struct ShopMessageRecord {
  ShopMessageKind kind = ShopMessageKind::None;
  int32_t timer = 0;  // frames left
};
extern ShopMessageRecord ShopMessage;
constexpr int32_t ShopMessageFrames = 120;

// Prices of the 24 figures, yen, and their price texts; 0 and "" outside 0..23.
int64_t GetFigurePrice(int figure);
const char* GetFigurePriceText(int figure);

// Z in a shop: refuses with a notice when the money is short (owned or not) or the item is
// owned; otherwise marks it owned, takes the price and writes "save.dat". True when bought.
bool BuyShopItem(uint8_t* owned, int64_t price);
// One frame of the notice's timer: the notice goes when it runs out.
void TickShopMessage();

// Back to the state at program start.
void ResetShopsForTesting();
