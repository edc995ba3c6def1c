/*
 * Builds the settings dialog as constant data: 17 controls, each with its kind, id, caption, and
 * position and size in dialog units. They are wrapped with the dialog's title, size, font and size
 * in one template. The getter returns that template, and the register call passes its address to
 * the kit under SettingsDialogResourceId.
 */
#include "resources/resources.h"

namespace {

using K = DialogControlKind;

// Template order is the tab order.
constexpr DialogControl SettingsControls[] = {
    {K::DefaultPushButton, 1, "ゲームを開始する。", 6, 113, 96, 14},
    {K::GroupBox, -1, "ウィンドウサイズ", 7, 3, 98, 40},
    {K::ComboBox, 1001, "", 13, 14, 85, 120},
    {K::CheckBox, 1002, "フルスクリーンモード", 13, 29, 75, 10},
    {K::GroupBox, -1, "音設定", 115, 3, 93, 40},
    {K::CheckBox, 1003, "音楽を鳴らす。", 118, 15, 63, 10},
    {K::CheckBox, 1004, "効果音を鳴らす。", 118, 27, 71, 10},
    {K::GroupBox, -1, "描画設定", 7, 46, 201, 49},
    {K::CheckBox, 1005, "軽量化モデルを使用する。", 13, 57, 99, 10},
    {K::CheckBox, 1006, "アンチエイリアス効果", 13, 69, 79, 10},
    {K::CheckBox, 1007, "高品質なフォントを使う。", 13, 81, 93, 10},
    {K::CheckBox, 1008, "テクスチャをぼかす。", 118, 57, 76, 10},
    {K::CheckBox, 1009, "影を描画する。", 118, 69, 64, 10},
    {K::CheckBox, 1013, "フレームレートを表示", 118, 81, 81, 10},
    {K::PushButton, 1014, "高スペックPC向け設定", 6, 98, 96, 14},
    {K::PushButton, 1015, "低スペックPC向け設定", 112, 98, 96, 14},
    {K::Static, -1, "(C) 2009-2011 クルリナ2 制作", 113, 116, 96, 8},
};

// The control count is derived from the array size, so adding or removing an entry in
// SettingsControls needs no other edit.
constexpr DialogTemplate SettingsDialog = {
    "クルリナ2 設定", 215, 134, "MS UI Gothic", 9, SettingsControls,
    static_cast<int>(sizeof SettingsControls / sizeof SettingsControls[0]),
};

}  // namespace

const DialogTemplate& GetSettingsDialogTemplate() { return SettingsDialog; }

// Passes the address of static storage, which lives for the whole program.
void RegisterGameResources() { RegisterDialogResource(SettingsDialogResourceId, &SettingsDialog); }
