// Spheres against the course model: out of the walls, onto the road, dash and goal polygons.
#include "common/asset_tables.h"
#include "common/game_settings.h"
#include "common/race_choices.h"
#include "kit/collision.h"
#include "kit/math.h"
#include "kit/sound.h"
#include "race/course_loading.h"
#include "race/driving.h"
#include "race/race_records.h"

namespace {

// A wall hit copied out of the collision list before the list is freed.
struct WallPolygon {
  Vector3 vertices[3];
  Vector3 normal;
};
// One query's walls; static so the hot path allocates nothing.
WallPolygon WallHits[MaxWallHits];

// Plays only when the sound effects setting is on.
void PlayEffect(SoundEffectSlot slot) {
  if (GameSettings.soundEffects == 1) PlaySoundHandle(SoundEffectHandle(slot), PlayType::Background, 1);
}

// Where the object of a kind keeps its position and velocity; false for an index out of range.
bool FindObject(CourseCollisionKind kind, int index, Vector3** position, Vector3** velocity) {
  // Set only for the four kinds that share the ItemSlotPool layout; every other kind returns
  // inside the switch.
  ItemSlotPool* pool = nullptr;
  switch (kind) {
    // The player's kart is always kart 0, whatever the index.
    case CourseCollisionKind::PlayerKart:
      *position = &KartTable.position[0];
      *velocity = &KartTable.velocity[0];
      return true;
    case CourseCollisionKind::Kart:
      if (index < 0 || index >= MaxKarts) return false;
      *position = &KartTable.position[index];
      *velocity = &KartTable.velocity[index];
      return true;
    case CourseCollisionKind::Stone:
      if (index < 0 || index >= StoneObjectCapacity) return false;
      *position = &StoneObjectTable.position[index];
      *velocity = nullptr;
      return true;
    case CourseCollisionKind::Oil:
      if (index < 0 || index >= ItemPoolSize) return false;
      *position = &OilPool.position[index];
      *velocity = &OilPool.velocity[index];
      return true;
    case CourseCollisionKind::Bakudan:
      if (index < 0 || index >= ItemPoolSize) return false;
      *position = &BakudanPool.position[index];
      *velocity = &BakudanPool.velocity[index];
      return true;
    case CourseCollisionKind::GreenComa: pool = &GreenComaPool; break;
    case CourseCollisionKind::MagnetComa: pool = &MagnetComaPool; break;
    case CourseCollisionKind::Tatumaki: pool = &TatumakiPool; break;
    case CourseCollisionKind::IceBall: pool = &IceBallPool; break;
  }
  // A kind outside the switch leaves pool null and fails.
  if (pool == nullptr || index < 0 || index >= ItemPoolSize) return false;
  *position = &pool->position[index];
  *velocity = &pool->velocity[index];
  return true;
}

bool Touches(const WallPolygon& w, Vector3 centre, float radius) {
  return CheckSphereTriangle(centre, radius, w.vertices[0], w.vertices[1], w.vertices[2]) == 1;
}

bool AnyTouches(int count, Vector3 centre, float radius) {
  for (int i = 0; i < count; ++i)
    if (Touches(WallHits[i], centre, radius)) return true;
  return false;
}

// Costs the player's kart speed at every push; an AvoidWalls mission fails at the first one.
void HitWallWithPlayer() {
  // Each push costs 10% of speed: 20 becomes 18, then 16.2.
  KartTable.speed[0] = KartTable.speed[0] * 0.9f;
  PlayEffect(SoundEffectSlot::KartCrash);
  // Fails the mission at most once and only in a race still running, so later pushes only cost
  // speed.
  if (RaceSetup.missionRun == 1 && MissionInfo.goal == static_cast<int32_t>(MissionGoal::AvoidWalls) &&
      RaceResult.missionFailed == 0 && RaceState.finished == 0) {
    RaceResult.missionFailed = 1;
    RaceState.finished = 1;
    StopSound(MusicHandle(MusicSlot::CourseBgm));
    PlayEffect(SoundEffectSlot::ItemDamage);
  }
}

Vector3 Reflect(Vector3 v, Vector3 n) {
  const float d = DotVectors(v, n);
  // Mirrors the velocity about the plane: v (3, -2, 0) with n (0, 1, 0) gives d = -2 and (3, 2,
  // 0).
  return {v.x - 2 * d * n.x, v.y - 2 * d * n.y, v.z - 2 * d * n.z};
}

void PassWalls(CourseCollisionKind kind, Vector3* centre, Vector3* velocity, float radius) {
  const bool player = kind == CourseCollisionKind::PlayerKart;
  // True only for items; oil and stones never reach this pass.
  const bool reflects = !player && kind != CourseCollisionKind::Kart;
  float query = radius;
  // A thrown item may reach walls this frame that are beyond its radius now.
  if (reflects) query = radius + GetVectorLength(*velocity);
  CollisionHitList list = CheckModelSphereCollision(CourseGraphics.courseModel, static_cast<int>(CourseModelFrame::WallFrame),
                                                    *centre, query);
  int count = 0;
  // Only hit polygons are kept, at most MaxWallHits; the rest are dropped.
  for (int i = 0; i < list.hitCount && count < MaxWallHits; ++i) {
    const CollisionHit& h = list.hits[i];
    if (h.hitFlag != 1) continue;
    WallPolygon& w = WallHits[count++];
    w.vertices[0] = h.vertices[0];
    w.vertices[1] = h.vertices[1];
    w.vertices[2] = h.vertices[2];
    w.normal = h.normal;
  }
  FreeCollisionHits(&list);

  // No wall touches now: nothing is pushed, even if the widened query found walls.
  if (!AnyTouches(count, *centre, radius)) return;
  for (int pass = 0; pass < MaxWallPasses; ++pass) {
    for (int i = 0; i < count; ++i) {
      if (!Touches(WallHits[i], *centre, radius)) continue;
      *centre = AddVectors(*centre, WallHits[i].normal);
      // The player's kart is pushed by every touching wall, for up to MaxWallPasses passes,
      // stopping as soon as none touches.
      if (player) {
        HitWallWithPlayer();
        if (!AnyTouches(count, *centre, radius)) return;
        continue;
      }
      if (reflects) *velocity = Reflect(*velocity, WallHits[i].normal);
      return;  // everything but the player's kart gets one push a call
    }
    if (!player) return;
  }
}

// The first ground hit of the given frames, or null.
const CollisionHit* FirstGround(const CollisionHitList& list, bool road, bool dash, bool goal) {
  // Returns the first hit in list order on a wanted frame, not the nearest.
  for (int i = 0; i < list.hitCount; ++i) {
    const CollisionHit& h = list.hits[i];
    if (h.hitFlag != 1) continue;
    const int f = h.frameIndex;
    if ((road && f == static_cast<int>(CourseModelFrame::RoadFrame)) ||
        (dash && f == static_cast<int>(CourseModelFrame::DashFrame)) ||
        (goal && f == static_cast<int>(CourseModelFrame::GoalFrame)))
      return &h;
  }
  return nullptr;
}

// Dash frames restart at zero each time a dash begins.
void StartDash(int kart) {
  KartTable.dashState[kart] = DashState::Dash;
  KartTable.dashFrames[kart] = 0;
}

void SetTilt(int kart, Vector3 normal) {
  // Flat ground with normal (0, 1, 0) gives a level target (0, 0).
  KartTable.tiltTarget[kart].x = normal.z;
  KartTable.tiltTarget[kart].z = -normal.x;
}

void LandPlayer(const CollisionHitList& list, Vector3* centre) {
  // Cleared first, so every early return leaves the kart airborne.
  KartTable.onGround[0] = 0;
  const CollisionHit* h = FirstGround(list, true, true, true);
  if (h == nullptr) return;
  // Only a hit that faces up, and only while the kart is not rising.
  if (!(static_cast<double>(h->normal.y) >= 0.001 && static_cast<double>(KartTable.velocity[0].y) < 0.001)) return;
  const bool goal = h->frameIndex == static_cast<int>(CourseModelFrame::GoalFrame);
  // The goal polygon starts a dash as well.
  if (h->frameIndex == static_cast<int>(CourseModelFrame::DashFrame) || goal) StartDash(0);
  centre->y = h->hitPosition.y;
  KartTable.velocity[0].y = 0;
  SetTilt(0, h->normal);
  KartTable.onGround[0] = 1;
  // Ends the race once, and never after a failed mission.
  if (goal && RaceState.finished == 0 && RaceResult.missionFailed == 0) {
    RaceState.finished = 1;
    StopSound(MusicHandle(MusicSlot::CourseBgm));
    PlayEffect(SoundEffectSlot::CourseFinish);
  }
}

void LandKart(int kart, const CollisionHitList& list, Vector3* centre) {
  KartTable.onGround[kart] = 0;
  const CollisionHit* h = FirstGround(list, true, true, false);
  // Computer karts ignore the goal frame and land while vertical speed is below 1.001, a looser
  // limit than the player's.
  if (h == nullptr || !(static_cast<double>(KartTable.velocity[kart].y) < 1.001)) return;
  if (h->frameIndex == static_cast<int>(CourseModelFrame::DashFrame)) StartDash(kart);
  centre->y = h->hitPosition.y;
  KartTable.velocity[kart].y = 0;
  SetTilt(kart, h->normal);
  // Moves the kart along the normal's horizontal part, which points down a slope.
  centre->x += h->normal.x;
  centre->z += h->normal.z;
  KartTable.onGround[kart] = 1;
}

void PassGround(CourseCollisionKind kind, int index, Vector3* centre, Vector3* velocity, float radius) {
  // Frame -1 queries all frames; each kind then filters the list its own way.
  CollisionHitList list = CheckModelSphereCollision(CourseGraphics.courseModel, -1, *centre, radius);
  switch (kind) {
    case CourseCollisionKind::PlayerKart: LandPlayer(list, centre); break;
    case CourseCollisionKind::Kart: LandKart(index, list, centre); break;
    case CourseCollisionKind::Bakudan:
      if (const CollisionHit* h = FirstGround(list, true, true, false)) {
        // Rests 5 above the hit and bounces: velocity (10, -6, 4) becomes (8, 4.8, 3.2).
        centre->y = h->hitPosition.y + 5;
        velocity->y = velocity->y * -0.8f;
        velocity->x = velocity->x * 0.8f;
        velocity->z = velocity->z * 0.8f;
      }
      break;
    case CourseCollisionKind::Stone:
      // A stone rests on the first polygon of any frame, walls included.
      for (int i = 0; i < list.hitCount; ++i)
        if (list.hits[i].hitFlag == 1) {
          // Rests 25 above the hit.
          centre->y = list.hits[i].hitPosition.y + 25;
          break;
        }
      break;
    default:
      // Oil and the other items sit on road or dash polygons and lose vertical speed.
      if (const CollisionHit* h = FirstGround(list, true, true, false)) {
        centre->y = h->hitPosition.y;
        velocity->y = 0;
      }
      break;
  }
  // Freed after every case, so no hit pointer may outlive this call.
  FreeCollisionHits(&list);
}

}  // namespace

void CollideWithCourse(CourseCollisionKind kind, int index, float radius) {
  Vector3* position = nullptr;
  Vector3* velocity = nullptr;
  // A bad index changes nothing.
  if (!FindObject(kind, index, &position, &velocity)) return;
  if (kind == CourseCollisionKind::PlayerKart) index = 0;
  // Works on a copy and writes it back once, after both passes.
  Vector3 centre = *position;
  // Oil and stones skip walls; a stone's velocity pointer is null.
  if (kind != CourseCollisionKind::Oil && kind != CourseCollisionKind::Stone) PassWalls(kind, &centre, velocity, radius);
  PassGround(kind, index, &centre, velocity, radius);
  *position = centre;
}
