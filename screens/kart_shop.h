#pragma once
// The kart shop; its notice and purchase step are the figure shop's (screens/figure_shop.h).

// The price text of a kart type, from its catalog price; "" outside 0..7.
const char* GetKartPriceText(int kart);
