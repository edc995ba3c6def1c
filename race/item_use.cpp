// Using a held item: the player with C, a computer kart once its use delay has run out.
#include <cmath>
#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "common/scene_control.h"
#include "kit/collision.h"
#include "kit/sound.h"
#include "race/course_loading.h"
#include "race/course_package.h"
#include "race/items_logic.h"
#include "race/race_records.h"

namespace {

// Float values of pi and pi/2, added to the kart heading in ReleaseItem to get the throw heading.
constexpr float Pi = 3.14159274f;
constexpr float HalfPi = 1.57079637f;

// Where a thrown object starts and how it moves.
struct ThrowPlace {
  Vector3 position;
  Vector3 velocity;  // y left 0
};

// `heading` is the throw heading: the object goes along -(sin, cos) of it when thrown forward.
ThrowPlace PlaceThrow(int kart, float heading, float distance, float height, bool backward) {
  const float s = static_cast<float>(std::sin(static_cast<double>(heading)));
  const float c = static_cast<float>(std::cos(static_cast<double>(heading)));
  // Forward throws go along -(sin, cos) of the heading and backward ones along +(sin, cos), and
  // the same sign is used for the start offset and for the velocity.
  const float sign = backward ? 1.0f : -1.0f;
  const Vector3 k = KartTable.position[kart];
  // Example: a kart at speed 3 launches its object at 5 a frame.
  const float launch = KartTable.speed[kart] + 2;  // the kart keeps its own speed
  ThrowPlace place;
  // Example: the player at (0, 0, 0) with rotation.y 0 gives heading Pi and cos -1, so a forward
  // throw at distance 12.5 and height 5 starts at about (0, 5, 12.5).
  place.position = {k.x + sign * distance * s, k.y + height, k.z + sign * distance * c};
  place.velocity = {sign * s * launch, 0, sign * c * launch};
  return place;
}

// Only these kinds spend extraUses; every other kind empties the holder after one use.
bool IsTripleCapable(ItemKind kind) {
  return kind == ItemKind::GreenComa || kind == ItemKind::MagnetComa || kind == ItemKind::Oil;
}

// The player's throw that crosses a wall: the thrower pays unless shielded, and the object is lost
// (a bomb goes off at once; a whirlwind that hurt its thrower goes on).
void TestThrowIntoWall(ItemKind kind, int slot) {
  Vector3 objectPosition;
  switch (kind) {
    case ItemKind::GreenComa: objectPosition = GreenComaPool.position[slot]; break;
    case ItemKind::MagnetComa: objectPosition = MagnetComaPool.position[slot]; break;
    case ItemKind::Oil: objectPosition = OilPool.position[slot]; break;
    case ItemKind::Bakudan: objectPosition = BakudanPool.position[slot]; break;
    case ItemKind::Tatumaki: objectPosition = TatumakiPool.position[slot]; break;
    case ItemKind::IceBall: objectPosition = IceBallPool.position[slot]; break;
    default: return;
  }
  CollisionHit hit;
  // The segment from kart 0 to the object's start is tested against the wall frame; hitFlag 1
  // means the object was placed beyond a wall.
  CheckModelLineCollision(&hit, CourseGraphics.courseModel,
                          static_cast<int>(CourseModelFrame::WallFrame), KartTable.position[0],
                          objectPosition);
  if (hit.hitFlag != 1) return;
  const bool shielded = KartTable.barrier[0] > 0.0f;
  if (!shielded) {
    if (kind == ItemKind::Tatumaki)
      ApplyLaunchEffect(0);
    else
      ApplySpinEffect(0);
  }
  switch (kind) {
    case ItemKind::Bakudan: BakudanPool.state[slot] = BakudanState::Exploding; break;
    case ItemKind::Tatumaki:
      if (shielded) TatumakiPool.state[slot] = ItemSlotState::Free;
      break;
    case ItemKind::Oil: OilPool.state[slot] = ItemSlotState::Free; break;
    case ItemKind::GreenComa: GreenComaPool.state[slot] = ItemSlotState::Free; break;
    case ItemKind::MagnetComa: MagnetComaPool.state[slot] = ItemSlotState::Free; break;
    case ItemKind::IceBall: IceBallPool.state[slot] = ItemSlotState::Free; break;
    default: break;
  }
}

// Puts the held item of `kart` into the world or onto the kart. Returns the slot of a thrown
// object (-1 for none or a full pool).
int ReleaseItem(int kart, bool player) {
  KartTableRecord& t = KartTable;
  const ItemKind kind = t.heldItem[kart];
  // Rotation y counts from +z for the player and from +x for computer karts, so each is turned
  // into the throw heading differently.
  const float heading = player ? t.rotation[kart].y + Pi : -t.rotation[kart].y - HalfPi;
  const bool backward = t.throwBackward[kart] == 1;
  switch (kind) {
    case ItemKind::GreenComa:
    case ItemKind::MagnetComa:
    case ItemKind::Tatumaki:
    case ItemKind::IceBall: {
      // A full pool gives -1 and places nothing, but the callers still count the use, so the item
      // is spent.
      const int slot = FindFreeItemSlot(kind);
      if (slot < 0) return -1;
      ItemSlotPool& pool = kind == ItemKind::GreenComa    ? GreenComaPool
                           : kind == ItemKind::MagnetComa ? MagnetComaPool
                           : kind == ItemKind::Tatumaki   ? TatumakiPool
                                                          : IceBallPool;
      // Only a computer's GreenComa starts closer, at 10 instead of 12.5.
      const float distance = (kind == ItemKind::GreenComa && !player) ? 10.0f : 12.5f;
      const ThrowPlace place = PlaceThrow(kart, heading, distance, 5.0f, backward);
      pool.position[slot] = place.position;
      pool.velocity[slot] = place.velocity;
      pool.throwHeading[slot] = heading;
      pool.age[slot] = 0;
      pool.opacity[slot] = 1.0f;
      // A MagnetComa starts with no target and records its thrower.
      if (kind == ItemKind::MagnetComa) {
        pool.target[slot] = -1;
        pool.owner[slot] = kart;
      }
      pool.state[slot] = ItemSlotState::Active;
      return slot;
    }
    case ItemKind::Oil: {
      const int slot = FindFreeItemSlot(kind);
      if (slot < 0) return -1;
      // Oil is always placed behind the kart, whatever throwBackward says, with zero velocity and
      // the kart's own rotation.
      const ThrowPlace place = PlaceThrow(kart, heading, 12.5f, 5.0f, true);
      OilPool.position[slot] = place.position;
      OilPool.velocity[slot] = {0, 0, 0};
      OilPool.rotation[slot] = t.rotation[kart];
      OilPool.age[slot] = 0;
      OilPool.opacity[slot] = 1.0f;
      OilPool.state[slot] = ItemSlotState::Active;
      return slot;
    }
    case ItemKind::Bakudan: {
      const int slot = FindFreeItemSlot(kind);
      if (slot < 0) return -1;
      ThrowPlace place = PlaceThrow(kart, heading, 20.0f, 8.0f, backward);
      // Forward bombs get a y velocity of 2 on top of the launch; backward bombs get none.
      place.velocity.y = backward ? 0.0f : 2.0f;
      BakudanPool.position[slot] = place.position;
      BakudanPool.velocity[slot] = place.velocity;
      BakudanPool.throwHeading[slot] = heading;
      BakudanPool.fuse[slot] = 0;
      BakudanPool.opacity[slot] = 1.0f;
      BakudanPool.blastScale[slot] = 0.5f;
      BakudanPool.state[slot] = BakudanState::Ticking;
      return slot;
    }
    // A barrier of 1.0 shields while it stays above 0; nothing is thrown, so no slot is returned.
    case ItemKind::Barrier: t.barrier[kart] = 1.0f; return -1;
    case ItemKind::TurboBoostEngine:
    case ItemKind::TurboBoostEngineX:
      t.turboFrames[kart] = 300;
      t.turboKind[kart] = kind == ItemKind::TurboBoostEngineX ? 1 : 0;
      return -1;
    case ItemKind::UFO: {
      const int slot = FindFreeItemSlot(kind);
      if (slot < 0) return -1;
      const Vector3 p = t.position[kart];
      // The UFO starts 30 above the kart; -1 is returned although a slot is taken, so no wall test
      // runs for it.
      UfoPool.position[slot] = {p.x, p.y + 30, p.z};
      UfoPool.rotation[slot] = {0, 0, 0};
      UfoPool.owner[slot] = kart;
      UfoPool.target[slot] = 0;
      UfoPool.timer[slot] = 0;
      UfoPool.opacity[slot] = 1.0f;
      UfoPool.speed[slot] = 0;
      UfoPool.blastScale[slot] = 0.5f;
      UfoPool.state[slot] = UfoState::Rising;
      return -1;
    }
    case ItemKind::Star:
      // A running series is taken over and starts again.
      StarStrike.state = StarState::PickTarget;
      StarStrike.owner = kart;
      StarStrike.strikes = 0;
      return -1;
  }
  return -1;
}

}  // namespace

// Scans from slot 0 upward, so the lowest free index wins; a kind with no pool (Barrier, the turbo
// engines, Star) returns -1 at the first slot.
int FindFreeItemSlot(ItemKind kind) {
  for (int i = 0; i < ItemPoolSize; ++i) {
    bool isFree = false;
    switch (kind) {
      case ItemKind::GreenComa: isFree = GreenComaPool.state[i] == ItemSlotState::Free; break;
      case ItemKind::MagnetComa: isFree = MagnetComaPool.state[i] == ItemSlotState::Free; break;
      case ItemKind::Oil: isFree = OilPool.state[i] == ItemSlotState::Free; break;
      case ItemKind::Bakudan: isFree = BakudanPool.state[i] == BakudanState::Free; break;
      case ItemKind::Tatumaki: isFree = TatumakiPool.state[i] == ItemSlotState::Free; break;
      case ItemKind::UFO: isFree = UfoPool.state[i] == UfoState::Free; break;
      case ItemKind::IceBall: isFree = IceBallPool.state[i] == ItemSlotState::Free; break;
      default: return -1;
    }
    if (isFree) return i;
  }
  return -1;
}

void UsePlayerItem() {
  KartTableRecord& t = KartTable;
  constexpr int C = static_cast<int>(KeyCode::C);
  // Down is read every frame before the press test, so holding Down when C is pressed throws
  // backward.
  t.throwBackward[0] = KeyState.now[static_cast<int>(KeyCode::Down)] == 1 ? 1 : 0;
  // Only a press with previous still 0 is used; previous is set to 1 at the end, so the same press
  // is not used again while it keeps that value.
  if (KeyState.now[C] != 1 || KeyState.previous[C] != 0) return;
  // A press while the roulette runs or the holder is empty does nothing.
  if (t.holderState[0] == HeldItemState::Ready) {
    if (GameSettings.soundEffects == 1)
      PlaySoundHandle(SoundEffectHandle(SoundEffectSlot::ItemShot), PlayType::Background, 1);
    const ItemKind kind = t.heldItem[0];
    const int slot = ReleaseItem(0, true);
    if (slot >= 0) TestThrowIntoWall(kind, slot);
    // Example: extraUses 2 gives three uses, leaving 1, then 0, then emptying the holder.
    if (IsTripleCapable(kind) && t.extraUses[0] != 0)
      t.extraUses[0] -= 1;
    else
      t.holderState[0] = HeldItemState::Empty;
  }
  KeyState.previous[C] = 1;  // the press is used up, whatever it did
}

void UpdateComputerItems(int kart) {
  if (kart < 0 || kart >= MaxKarts) return;
  KartTableRecord& t = KartTable;
  // In control means not spinning or launched, on the ground and not in a jump-pad flight.
  const bool inControl = t.hitState[kart] == KartHitState::None && t.onGround[kart] == 1 &&
                         t.jumpFlight[kart] == 0;
  // The delay counts down only while in control and without turbo, so a hit, a jump or a boost
  // holds it.
  if (t.itemUseDelay[kart] >= 1 && inControl && t.turboFrames[kart] == 0) t.itemUseDelay[kart] -= 1;
  // The roulette runs before the frozen test, so a frozen kart's roulette still advances.
  UpdateComputerRoulette(kart);
  if (t.frozen[kart] != 0) return;
  if (t.holderState[kart] != HeldItemState::Ready || !inControl || t.itemUseDelay[kart] != 0) return;
  const ItemKind kind = t.heldItem[kart];
  // The slot is not used: computer throws get no wall test.
  ReleaseItem(kart, false);
  // Example: extraUses 2 first leaves 1 and re-arms the delay, then leaves 0 and empties the
  // holder at once.
  if (IsTripleCapable(kind) && t.extraUses[kart] != 0) {
    t.extraUses[kart] -= 1;
    // ComputerItemUseDelay, 60 frames, must pass again before the next use.
    t.itemUseDelay[kart] = ComputerItemUseDelay;
    if (t.extraUses[kart] == 0) t.holderState[kart] = HeldItemState::Empty;
    DrawThrowDirection(kart, 0);
  } else {
    t.holderState[kart] = HeldItemState::Empty;
  }
}
