// Every item object in the world, one frame: motion, life, fading, kart tests, course collision.
#include "common/asset_tables.h"
#include "common/race_choices.h"
#include "kit/model.h"
#include "race/driving.h"
#include "race/items_logic.h"
#include "race/race_records.h"

namespace {

// At this step, opacity falls from 1 to 0 over 60 frames.
constexpr float FadeStep = 1.0f / 60;

// Any kind not listed maps to the GreenComa pool. CollisionKindOf and TestThrownItemHits use the
// same default and must stay in step with this switch.
ItemSlotPool& ThrownPool(ItemKind kind) {
  switch (kind) {
    case ItemKind::MagnetComa: return MagnetComaPool;
    case ItemKind::Tatumaki: return TatumakiPool;
    case ItemKind::IceBall: return IceBallPool;
    default: return GreenComaPool;
  }
}

CourseCollisionKind CollisionKindOf(ItemKind kind) {
  switch (kind) {
    case ItemKind::MagnetComa: return CourseCollisionKind::MagnetComa;
    case ItemKind::Tatumaki: return CourseCollisionKind::Tatumaki;
    case ItemKind::IceBall: return CourseCollisionKind::IceBall;
    default: return CourseCollisionKind::GreenComa;
  }
}

// velocity y never drops below ItemFallLimit, which caps the falling speed.
void Fall(Vector3* velocity) {
  velocity->y -= ItemGravity;
  if (velocity->y < ItemFallLimit) velocity->y = ItemFallLimit;
}

void Move(Vector3* position, Vector3 velocity) {
  position->x += velocity.x;
  position->y += velocity.y;
  position->z += velocity.z;
}

void TestThrownItemHits(ItemKind kind, int slot) {
  switch (kind) {
    case ItemKind::MagnetComa: TestMagnetComaHits(slot); break;
    case ItemKind::Tatumaki: TestTatumakiHits(slot); break;
    case ItemKind::IceBall: TestIceBallHits(slot); break;
    default: TestGreenComaHits(slot); break;
  }
}

}  // namespace

// Steps one slot of a thrown kind, and the slot must be below ItemPoolSize because it is not
// checked here. Active slots move, age and test karts. Fading slots only drift, fade and collide
// with the course, so they never hit a kart.
void UpdateThrownItemSlot(ItemKind kind, int slot) {
  ItemSlotPool& pool = ThrownPool(kind);
  if (pool.state[slot] == ItemSlotState::Active) {
    Fall(&pool.velocity[slot]);
    Move(&pool.position[slot], pool.velocity[slot]);
    // The yaw grows with vx times vz; at 3 and 3 it turns 0.2 a frame.
    pool.rotation[slot].y += pool.velocity[slot].x * pool.velocity[slot].z / 45;
    // Mission Run shells and whirlwinds are part of the course: they never age.
    const bool ageless = RaceSetup.missionRun == 1 &&
                         (kind == ItemKind::GreenComa || kind == ItemKind::Tatumaki);
    if (!ageless) pool.age[slot] += 1;
    const int32_t life = kind == ItemKind::MagnetComa ? MagnetComaLife : ThrownItemLife;
    // Passing the life starts the fade, but the rest of this active step (steering, kart tests,
    // collision) still runs this frame.
    if (pool.age[slot] > life) {
      pool.state[slot] = ItemSlotState::Fading;
      pool.opacity[slot] = 1.0f;
    }
    // The homing step runs before the kart test, so the shell is tested where it has just been
    // steered to.
    if (kind == ItemKind::MagnetComa) SteerMagnetComa(slot);
    TestThrownItemHits(kind, slot);
    CollideWithCourse(CollisionKindOf(kind), slot, ItemCourseRadius);
  } else if (pool.state[slot] == ItemSlotState::Fading) {
    Fall(&pool.velocity[slot]);
    Move(&pool.position[slot], pool.velocity[slot]);
    // While fading, the horizontal drift slows by 1% a frame.
    pool.velocity[slot].x *= 0.99f;
    pool.velocity[slot].z *= 0.99f;
    pool.rotation[slot].y += pool.velocity[slot].x * pool.velocity[slot].z / 45;
    pool.opacity[slot] -= FadeStep;
    if (pool.opacity[slot] <= 0) pool.state[slot] = ItemSlotState::Free;
    CollideWithCourse(CollisionKindOf(kind), slot, ItemCourseRadius);
  }
}

void UpdateOilSlot(int slot) {
  OilPoolRecord& pool = OilPool;
  // Oil moves only vertically and is set onto the road by the course collision.
  if (pool.state[slot] == ItemSlotState::Active) {
    pool.velocity[slot].y -= ItemGravity;
    pool.position[slot].y += pool.velocity[slot].y;
    if (pool.velocity[slot].y < ItemFallLimit) pool.velocity[slot].y = ItemFallLimit;
    TestOilHits(slot);
    pool.age[slot] += 1;
    CollideWithCourse(CourseCollisionKind::Oil, slot, ItemCourseRadius);
    // A slick a kart has just cleared away stays gone.
    if (pool.age[slot] > OilLife && pool.state[slot] == ItemSlotState::Active) {
      pool.state[slot] = ItemSlotState::Fading;
      pool.opacity[slot] = 1.0f;
    }
  } else if (pool.state[slot] == ItemSlotState::Fading) {
    pool.velocity[slot].y -= ItemGravity;
    pool.position[slot].y += pool.velocity[slot].y;
    if (pool.velocity[slot].y < ItemFallLimit) pool.velocity[slot].y = ItemFallLimit;
    CollideWithCourse(CourseCollisionKind::Oil, slot, ItemCourseRadius);
    pool.opacity[slot] -= FadeStep;
    if (pool.opacity[slot] <= 0) pool.state[slot] = ItemSlotState::Free;
  }
}

void UpdateBakudanSlot(int slot) {
  BakudanPoolRecord& pool = BakudanPool;
  // The contact test runs first. A contact that starts the explosion does not stop the rest of
  // this ticking step. The explosion step below is a separate if, so it also runs in that same
  // frame.
  if (pool.state[slot] == BakudanState::Ticking) {
    TestBakudanContact(slot);
    Fall(&pool.velocity[slot]);
    Move(&pool.position[slot], pool.velocity[slot]);
    pool.fuse[slot] += 1;
    CollideWithCourse(CourseCollisionKind::Bakudan, slot, ItemCourseRadius);
    if (pool.fuse[slot] > BakudanFuse) {
      pool.state[slot] = BakudanState::Exploding;
      pool.opacity[slot] = 1.0f;
      PlayBakudanExplosion(slot);
    }
  }
  // Karts are blasted only while opacity is above 0.5, which is the first 30 frames after a
  // fuse-ended explosion. The scale is set on the single shared Bakuhatu model handle, not per
  // slot.
  if (pool.state[slot] == BakudanState::Exploding) {
    TestBakudanBlast(slot);
    pool.opacity[slot] -= FadeStep;
    pool.blastScale[slot] += 0.025f;
    const float s = pool.blastScale[slot];
    SetModelScale(ModelHandle(ModelSlot::Bakuhatu), {s, s, s});
    if (pool.opacity[slot] <= 0) pool.state[slot] = BakudanState::Free;
  }
}

// Kinds run in a fixed order. A spin or launch from an earlier kind leaves the kart's hitState
// set, so later kinds pass that kart without effect in the same frame. Diamonds are updated only
// in Mission Run.
void UpdateItemsInFlight() {
  for (int i = 0; i < ItemPoolSize; ++i) UpdateThrownItemSlot(ItemKind::GreenComa, i);
  for (int i = 0; i < ItemPoolSize; ++i) UpdateThrownItemSlot(ItemKind::MagnetComa, i);
  for (int i = 0; i < ItemPoolSize; ++i) UpdateOilSlot(i);
  for (int i = 0; i < ItemPoolSize; ++i) UpdateBakudanSlot(i);
  for (int i = 0; i < ItemPoolSize; ++i) UpdateThrownItemSlot(ItemKind::Tatumaki, i);
  for (int i = 0; i < ItemPoolSize; ++i) UpdateUfoSlot(i);
  UpdateStarStrike();
  for (int i = 0; i < ItemPoolSize; ++i) UpdateThrownItemSlot(ItemKind::IceBall, i);
  if (RaceSetup.missionRun == 1) UpdateDiamonds();
}
