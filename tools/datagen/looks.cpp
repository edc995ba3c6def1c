/*
 * Holds the fixed look tables, 24 figure looks and 9 kart looks, each found by index.
 * GetFigureLook wraps any integer into 0..23, so -1 gives the last figure and 24 the first.
 * GetKartLook sends any type outside 0..8 to the last entry.
 */
#include "looks.h"

namespace datagen {

namespace {
// The two skin tones shared by the figure rows.
constexpr Rgba kSkinLight = RGB(255, 224, 200);
constexpr Rgba kSkinTan = RGB(232, 188, 150);

// Fields in order: name, girl, hair style, hair, skin, outfit, accent, eye colour and relative
// height. The first 14 rows have girl set and the last 10 do not. Heights run from 0.92 to 1.1.
const FigureLook kFigures[24] = {
    {"アカネ", true, HairStyle::Twintails, RGB(220, 60, 60), kSkinLight, RGB(250, 250, 255), RGB(255, 90, 120), RGB(120, 40, 40), 1.0f},
    {"アオイ", true, HairStyle::Long, RGB(60, 100, 220), kSkinLight, RGB(40, 60, 120), RGB(240, 240, 255), RGB(40, 60, 160), 1.05f},
    {"ミドリ", true, HairStyle::Bob, RGB(60, 170, 80), kSkinLight, RGB(255, 230, 120), RGB(255, 160, 40), RGB(30, 110, 50), 0.95f},
    {"キイロ", true, HairStyle::Ponytail, RGB(250, 210, 60), kSkinLight, RGB(240, 120, 40), RGB(255, 255, 255), RGB(150, 100, 30), 1.0f},
    {"モモ", true, HairStyle::Bun, RGB(250, 150, 190), kSkinLight, RGB(255, 255, 255), RGB(230, 70, 140), RGB(190, 60, 110), 0.92f},
    {"シロ", true, HairStyle::Long, RGB(235, 235, 245), kSkinLight, RGB(90, 90, 110), RGB(120, 200, 255), RGB(80, 150, 220), 1.02f},
    {"クロ", true, HairStyle::Twintails, RGB(40, 40, 50), kSkinLight, RGB(170, 40, 60), RGB(30, 30, 30), RGB(170, 30, 40), 1.0f},
    {"ムラサキ", true, HairStyle::Ponytail, RGB(140, 80, 200), kSkinLight, RGB(250, 240, 255), RGB(180, 120, 250), RGB(110, 60, 170), 1.04f},
    {"ミカン", true, HairStyle::Bob, RGB(250, 140, 40), kSkinTan, RGB(60, 160, 200), RGB(255, 240, 80), RGB(160, 80, 20), 0.96f},
    {"ソラ", true, HairStyle::Bun, RGB(110, 200, 250), kSkinLight, RGB(250, 250, 250), RGB(70, 130, 230), RGB(40, 120, 200), 1.0f},
    {"クリ", true, HairStyle::Long, RGB(140, 90, 50), kSkinTan, RGB(230, 80, 80), RGB(250, 220, 100), RGB(100, 60, 30), 1.06f},
    {"ユキ", true, HairStyle::Short, RGB(200, 230, 255), kSkinLight, RGB(80, 140, 220), RGB(255, 255, 255), RGB(90, 160, 230), 0.94f},
    {"キン", true, HairStyle::Twintails, RGB(255, 215, 80), kSkinLight, RGB(200, 40, 60), RGB(255, 230, 120), RGB(200, 140, 20), 1.0f},
    {"ニジ", true, HairStyle::Long, RGB(255, 120, 200), kSkinLight, RGB(120, 220, 200), RGB(255, 240, 90), RGB(200, 80, 220), 1.03f},
    {"ハヤテ", false, HairStyle::Spiky, RGB(50, 50, 60), kSkinLight, RGB(40, 90, 200), RGB(230, 40, 40), RGB(60, 60, 80), 1.04f},
    {"ケンタ", false, HairStyle::Short, RGB(130, 80, 40), kSkinTan, RGB(230, 60, 40), RGB(255, 255, 255), RGB(90, 50, 20), 1.0f},
    {"リク", false, HairStyle::Cap, RGB(40, 40, 40), kSkinLight, RGB(60, 170, 70), RGB(240, 240, 240), RGB(40, 100, 40), 1.02f},
    {"ショウ", false, HairStyle::Spiky, RGB(250, 200, 60), kSkinLight, RGB(40, 40, 50), RGB(250, 140, 30), RGB(40, 120, 200), 1.06f},
    {"ダイチ", false, HairStyle::Short, RGB(80, 60, 40), kSkinTan, RGB(200, 160, 60), RGB(120, 70, 30), RGB(60, 40, 20), 1.1f},
    {"カイ", false, HairStyle::Cap, RGB(70, 120, 220), kSkinLight, RGB(240, 240, 250), RGB(40, 90, 200), RGB(40, 80, 180), 0.98f},
    {"レン", false, HairStyle::Spiky, RGB(200, 40, 50), kSkinLight, RGB(30, 30, 30), RGB(250, 250, 250), RGB(170, 30, 30), 1.0f},
    {"ユウ", false, HairStyle::Short, RGB(150, 150, 165), kSkinLight, RGB(120, 60, 170), RGB(250, 220, 80), RGB(110, 110, 140), 0.96f},
    {"キング", false, HairStyle::Spiky, RGB(255, 215, 80), kSkinLight, RGB(150, 30, 60), RGB(255, 215, 80), RGB(180, 120, 20), 1.05f},
    {"ミライ", false, HairStyle::Cap, RGB(100, 230, 200), kSkinLight, RGB(30, 30, 60), RGB(255, 90, 200), RGB(60, 200, 180), 1.0f},
};

// Fields in order: body colour, trim colour and pattern. Entry 8 is the computer kart, which
// GetKartLook also returns for out-of-range types.
const KartLook kKarts[9] = {
    {RGB(150, 220, 60), RGB(70, 110, 30), KartPattern::Plain},     // 黄緑
    {RGB(90, 200, 250), RGB(30, 90, 150), KartPattern::Plain},     // 水色
    {RGB(250, 140, 190), RGB(160, 50, 100), KartPattern::Plain},   // 桃色
    {RGB(40, 60, 150), RGB(255, 230, 80), KartPattern::Stars},     // 星模様
    {RGB(240, 70, 70), RGB(255, 255, 255), KartPattern::Dots},     // 水玉模様
    {RGB(255, 240, 200), RGB(240, 110, 160), KartPattern::Flowers},// 花模様
    {RGB(240, 190, 50), RGB(255, 250, 200), KartPattern::Gold},    // 金
    {RGB(240, 80, 80), RGB(255, 255, 255), KartPattern::Rainbow},  // レインボー
    {RGB(170, 170, 180), RGB(60, 60, 70), KartPattern::Plain},     // computer
};
}  // namespace

// C++ % keeps the sign of the dividend, so -1 % 24 is -1. Adding 24 and taking % 24 again gives
// 23, and 50 gives 2.
const FigureLook& GetFigureLook(int figure) { return kFigures[(figure % 24 + 24) % 24]; }
// An out-of-range type quietly gets the computer kart instead of failing.
const KartLook& GetKartLook(int type) { return kKarts[(type < 0 || type > 8) ? 8 : type]; }

}  // namespace datagen
