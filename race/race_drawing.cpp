// The 3D picture of one race frame: sky and course, karts, course objects, items, shields, ice.
#include "race/race_drawing.h"

#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "kit/light.h"
#include "kit/math.h"
#include "kit/model.h"
#include "race/course_loading.h"
#include "race/race_records.h"

namespace {

// Float pi values used for the half-turn and quarter-turn offsets between the player's and the
// computer karts' models.
constexpr float Pi = 3.1415927f;
constexpr float HalfPi = 1.5707964f;

// Yaw first, then the tilt about x, then about z (row vectors).
Matrix4 Orientation(float yaw, Vector3 tilt) {
  return MultiplyMatrices(MultiplyMatrices(MakeRotationY(yaw), MakeRotationX(tilt.x)),
                          MakeRotationZ(tilt.z));
}

// Replaces the model's whole matrix, then sets the position and draws.
void DrawOriented(KitHandle model, float yaw, Vector3 tilt, Vector3 position) {
  SetModelMatrix(model, Orientation(yaw, tilt));
  SetModelPosition(model, position);
  DrawModel(model);
}

// The glow colour's x, y, z become red, green and blue at full alpha.
FloatColor GlowOf(int kart) {
  const Vector3 glow = KartTable.glowColour[kart];
  return MakeFloatColor(glow.x, glow.y, glow.z, 1.0f);
}

// The same item pass for every pool of the shared slot layout.
void DrawSlots(const ItemSlotPool& pool, ItemSlotState wanted, ModelSlot slot) {
  const KitHandle model = ModelHandle(slot);
  for (int i = 0; i < ItemPoolSize; ++i) {
    if (pool.state[i] != wanted) continue;
    SetModelOpacity(model, wanted == ItemSlotState::Active ? 1.0f : pool.opacity[i]);
    SetModelRotation(model, pool.rotation[i]);
    SetModelPosition(model, pool.position[i]);
    DrawModel(model);
  }
}

// Unlike DrawSlots, oil is placed with a full matrix. rotation.y is the yaw, and rotation.x and
// rotation.z are the tilt.
void DrawOilSlicks(ItemSlotState wanted) {
  const KitHandle model = ModelHandle(ModelSlot::Oil);
  for (int i = 0; i < ItemPoolSize; ++i) {
    if (OilPool.state[i] != wanted) continue;
    SetModelOpacity(model, wanted == ItemSlotState::Active ? 1.0f : OilPool.opacity[i]);
    SetModelMatrix(model, Orientation(OilPool.rotation[i].y, OilPool.rotation[i]));
    SetModelPosition(model, OilPool.position[i]);
    DrawModel(model);
  }
}

}  // namespace

FloatColor BombFlashColour(int32_t fuse) {
  // Example: fuse 200 gives 200 % 20 = 0, so red. Fuse 195 gives 15, so orange. Fuse 180 or below
  // gives black, which means no flash.
  if (fuse <= 180) return MakeFloatColor(0, 0, 0, 1);
  return fuse % 20 < 10 ? MakeFloatColor(1, 0, 0, 1) : MakeFloatColor(0.8f, 0.4f, 0, 1);
}

int IceBlockFrame(int32_t iceTaps) {
  // Taps 0–4 give frame 0, 5–9 frame 1, 10–14 frame 2 and 15–19 frame 3. Negative counts and
  // counts of 20 or more give -1, and DrawIceBlocks then draws nothing.
  if (iceTaps < 0 || iceTaps > 19) return -1;
  return iceTaps / 5;
}

void DrawSkyAndCourse() {
  DrawSky();
  DrawCourse();
}

void DrawSky() {
  const int timeOfDay = static_cast<int>(RaceSetup.timeOfDay);
  // Only times of day 0 to 4 index the background table. Any other value leaves the sky undrawn.
  if (timeOfDay >= 0 && timeOfDay <= 4) DrawModel(BackgroundModelTable[timeOfDay]);
}

// With shadows off, the course is drawn plainly. With shadows on, only times up to Evening attach
// the shadow map, and only around this one draw. Detaching with -1 keeps later models from using
// it.
void DrawCourse() {
  const int timeOfDay = static_cast<int>(RaceSetup.timeOfDay);
  if (GameSettings.shadows == 0) {
    DrawModel(CourseGraphics.courseModel);
    return;
  }
  const bool daylight = timeOfDay <= static_cast<int>(TimeOfDay::Evening);
  if (daylight) AttachShadowMap(0, CourseGraphics.shadowMap);
  DrawModel(CourseGraphics.courseModel);
  if (daylight) AttachShadowMap(0, -1);
}

void DrawKarts() {
  // The loop is bounded by both the kart count and MaxKarts, so a count above the table size
  // cannot overrun it.
  for (int i = 0; i < RaceSetup.kartCount && i < MaxKarts; ++i) {
    const Vector3 position = KartTable.position[i];
    const Vector3 tilt = KartTable.rotation[i];
    const float heading = KartTable.rotation[i].y;
    const float spin = KartTable.spin[i].y;
    float bodyYaw;
    float figureYaw;
    // Kart 0 uses the player's chosen body only outside the demo. In the demo every kart, kart 0
    // included, uses the computer body.
    if (i == 0 && RaceSetup.demo == 0) {
      // A player kart type outside 0..KartTypeCount-1 falls back to type 0.
      const int type = RaceSetup.playerKart >= 0 && RaceSetup.playerKart < KartTypeCount ? RaceSetup.playerKart : 0;
      const KitHandle body = ModelTable[static_cast<int>(ModelSlot::Kart1) + type];
      // Player body yaw is heading + lean + spin, and the computer body uses π/2 − heading + spin.
      // In both branches the figure ends up exactly half a turn from the body (π/2 − heading +
      // spin − π = spin − heading − π/2).
      bodyYaw = heading + KartTable.lean[i].y + spin;
      figureYaw = bodyYaw + Pi;
      SetModelMatrix(body, Orientation(bodyYaw, tilt));
      SetModelPosition(body, position);
      // Material 1 shows the brake lights: dark red while the braking flag is set, black
      // otherwise.
      SetMaterialEmissiveColor(body, 1, RaceState.braking == 1 ? MakeFloatColor(0.8f, 0, 0, 1)
                                                                : MakeFloatColor(0, 0, 0, 1));
      SetMaterialEmissiveColor(body, 2, GlowOf(i));
      DrawModel(body);
    } else {
      const KitHandle body = ModelHandle(ModelSlot::KartCOM);
      bodyYaw = HalfPi - heading + spin;
      figureYaw = spin - heading - HalfPi;
      SetModelMatrix(body, Orientation(bodyYaw, tilt));
      SetModelPosition(body, position);
      SetMaterialEmissiveColor(body, 2, GlowOf(i));
      DrawModel(body);
    }
    const int figure = KartTable.figure[i];
    if (figure >= 0 && figure < FigureCount) {
      // The figure sits 4 units up, shifted by 4 × tilt in x and z. For example, tilt.x of 0.1
      // moves it 0.4 forward along z.
      const Vector3 seat{position.x - 4 * tilt.z, position.y + 4, position.z + 4 * tilt.x};
      DrawOriented(ModelTable[FirstFigureModelSlot + figure], figureYaw, tilt, seat);
    }
    // The turbo engine appears only for kinds 0 and 1 while frames remain. It is drawn 2 units up
    // and turned with the body.
    if (KartTable.turboFrames[i] >= 1 && (KartTable.turboKind[i] == 0 || KartTable.turboKind[i] == 1)) {
      const ModelSlot engine =
          KartTable.turboKind[i] == 0 ? ModelSlot::TurboBoostEngine : ModelSlot::TurboBoostEngineX;
      DrawOriented(ModelHandle(engine), bodyYaw, tilt, {position.x, position.y + 2, position.z});
    }
  }
}

void DrawCourseObjects() {
  const KitHandle box = ModelHandle(ModelSlot::ItemBox);
  for (int j = 0; j < ItemBoxTable.count; ++j) {
    // Boxes already taken are skipped. fadeIn serves as opacity, so a box can reappear gradually.
    if (ItemBoxTable.taken[j] != 0) continue;
    SetModelOpacity(box, ItemBoxTable.fadeIn[j]);
    SetModelPosition(box, ItemBoxTable.position[j]);
    SetModelRotation(box, ItemBoxTable.rotation[j]);
    DrawModel(box);
  }
  const KitHandle round = ModelHandle(ModelSlot::RoundObject);
  for (int r = 0; r < RoundObjectTable.count; ++r) {
    // Kinds below 1 are not drawn. The position is the anchor plus the swing in x and z, with the
    // height taken from the anchor alone.
    if (RoundObjectTable.kind[r] < 1) continue;
    const Vector3 anchor = RoundObjectTable.anchor[r];
    const Vector3 swing = RoundObjectTable.swingOffset[r];
    SetModelPosition(round, {anchor.x + swing.x, anchor.y, anchor.z + swing.z});
    DrawModel(round);
  }
  const KitHandle mascot = ModelHandle(ModelSlot::Mascot);
  for (int m = 0; m < MascotTable.count; ++m) {
    if (MascotTable.present[m] != 1) continue;
    SetModelPosition(mascot, MascotTable.position[m]);
    SetModelRotation(mascot, {0, MascotTable.yaw[m], 0});
    DrawModel(mascot);
  }
  const KitHandle stone = ModelHandle(ModelSlot::StoneObject);
  for (int s = 0; s < StoneObjectTable.count; ++s) {
    // Only kinds 1 and 2 are drawn.
    if (StoneObjectTable.kind[s] != 1 && StoneObjectTable.kind[s] != 2) continue;
    SetModelPosition(stone, StoneObjectTable.position[s]);
    SetModelRotation(stone, StoneObjectTable.rotation[s]);
    SetModelOpacity(stone, StoneObjectTable.opacity[s]);
    DrawModel(stone);
  }
  const KitHandle pad = ModelHandle(ModelSlot::JumpObject);
  for (int p = 0; p < JumpObjectTable.count; ++p) {
    if (JumpObjectTable.present[p] != 1) continue;
    SetModelPosition(pad, JumpObjectTable.position[p]);
    SetModelRotation(pad, {0, JumpObjectTable.yaw[p], 0});
    DrawModel(pad);
  }
  // Fragments are advanced and drawn after every course object, as the last step of this pass.
  UpdateAndDrawFragments();
}

// Items in flight are drawn first, then the fading and exploding ones, then diamonds last of all.
void DrawItemsInFlight() {
  DrawSlots(GreenComaPool, ItemSlotState::Active, ModelSlot::GreenComa);
  DrawSlots(MagnetComaPool, ItemSlotState::Active, ModelSlot::MagnetComa);
  DrawOilSlicks(ItemSlotState::Active);
  const KitHandle bomb = ModelHandle(ModelSlot::Bakudan);
  for (int i = 0; i < ItemPoolSize; ++i) {
    if (BakudanPool.state[i] != BakudanState::Ticking) continue;
    SetMaterialEmissiveColor(bomb, 0, BombFlashColour(BakudanPool.fuse[i]));
    SetModelOpacity(bomb, 1.0f);
    SetModelPosition(bomb, BakudanPool.position[i]);
    DrawModel(bomb);
  }
  DrawSlots(TatumakiPool, ItemSlotState::Active, ModelSlot::Tatumaki);
  const KitHandle ufo = ModelHandle(ModelSlot::UFO);
  for (int i = 0; i < ItemPoolSize; ++i) {
    const UfoState state = UfoPool.state[i];
    // Relies on the enum order: every UFO state from Rising through Descending is drawn.
    if (state < UfoState::Rising || state > UfoState::Descending) continue;
    SetModelOpacity(ufo, 1.0f);
    SetModelRotation(ufo, UfoPool.rotation[i]);
    SetModelPosition(ufo, UfoPool.position[i]);
    DrawModel(ufo);
  }
  // The star shows only while it is picking a target or falling.
  if (StarStrike.state == StarState::PickTarget || StarStrike.state == StarState::Falling) {
    const KitHandle star = ModelHandle(ModelSlot::Star);
    SetModelRotation(star, StarStrike.rotation);
    SetModelPosition(star, StarStrike.position);
    DrawModel(star);
  }
  DrawSlots(IceBallPool, ItemSlotState::Active, ModelSlot::IceBall);

  DrawSlots(GreenComaPool, ItemSlotState::Fading, ModelSlot::GreenComa);
  DrawSlots(MagnetComaPool, ItemSlotState::Fading, ModelSlot::MagnetComa);
  DrawOilSlicks(ItemSlotState::Fading);
  const KitHandle blast = ModelHandle(ModelSlot::Bakuhatu);
  for (int i = 0; i < ItemPoolSize; ++i) {
    if (BakudanPool.state[i] != BakudanState::Exploding) continue;
    const float scale = BakudanPool.blastScale[i];
    SetModelOpacity(blast, BakudanPool.opacity[i]);
    SetModelPosition(blast, BakudanPool.position[i]);
    // The blast is scaled equally on all three axes by blastScale.
    SetModelScale(blast, {scale, scale, scale});
    DrawModel(blast);
  }
  DrawSlots(TatumakiPool, ItemSlotState::Fading, ModelSlot::Tatumaki);
  const KitHandle ufoBlast = ModelHandle(ModelSlot::Bakuhatu2);
  for (int i = 0; i < ItemPoolSize; ++i) {
    if (UfoPool.state[i] != UfoState::Exploding) continue;
    const float scale = UfoPool.blastScale[i];
    SetModelOpacity(ufoBlast, UfoPool.opacity[i]);
    SetModelRotation(ufoBlast, UfoPool.rotation[i]);
    SetModelPosition(ufoBlast, UfoPool.position[i]);
    SetModelScale(ufoBlast, {scale, scale, scale});
    DrawModel(ufoBlast);
  }
  DrawSlots(IceBallPool, ItemSlotState::Fading, ModelSlot::IceBall);
  const KitHandle diamond = ModelHandle(ModelSlot::Diamond);
  for (int i = 0; i < ItemPoolSize; ++i) {
    if (DiamondPool.present[i] != 1) continue;
    SetModelRotation(diamond, DiamondPool.rotation[i]);
    SetModelPosition(diamond, DiamondPool.position[i]);
    DrawModel(diamond);
  }
}

void DrawBarriers() {
  const KitHandle shell = ModelHandle(ModelSlot::Barrier);
  for (int i = 0; i < RaceSetup.kartCount && i < MaxKarts; ++i) {
    // A shield is drawn only while its value is above 0, and that value is used as the shell's
    // opacity.
    if (!(KartTable.barrier[i] > 0)) continue;
    SetModelPosition(shell, KartTable.position[i]);
    SetModelOpacity(shell, KartTable.barrier[i]);
    DrawModel(shell);
  }
}

void DrawIceBlocks() {
  const KitHandle ice = ModelHandle(ModelSlot::IceBlock);
  for (int i = 0; i < RaceSetup.kartCount && i < MaxKarts; ++i) {
    // Only karts whose frozen flag is exactly 1 get an ice block, in the frame their tap count
    // selects.
    if (KartTable.frozen[i] != 1) continue;
    SetModelPosition(ice, KartTable.position[i]);
    const int frame = IceBlockFrame(KartTable.iceTaps[i]);
    if (frame >= 0) DrawModelFrame(ice, frame);
  }
}
