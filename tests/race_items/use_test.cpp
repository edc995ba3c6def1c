// Using items: where thrown objects start and how they move, the press of C, triple items,
// full pools, the wall test of the player's throw, and the computer karts' use.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>
#include <unistd.h>

#include "items_fixture.h"
#include "kit/model.h"

namespace fs = std::filesystem;

namespace {

// A road square and, in frame 1, a wall across +z 10 units in front of the origin
// (file z is the world's -z).
const char* const WallMqo = R"(Metasequoia Document
Format Text Ver 1.1

Object "road" {
	vertex 4 {
		-100 0 -100
		100 0 -100
		100 0 100
		-100 0 100
	}
	face 1 {
		4 V(0 1 2 3)
	}
}
Object "wall" {
	vertex 3 {
		-100 0 -10
		100 0 -10
		0 50 -10
	}
	face 1 {
		3 V(0 1 2)
	}
}
Eof
)";

class UseTest : public ItemsTest {
 public:
  // Readies an item for the kart; extra adds further uses, so with 2 the player throws three
  // times.
  void GiveItem(int kart, ItemKind kind, int extra = 0) {
    KartTable.holderState[kart] = HeldItemState::Ready;
    KartTable.heldItem[kart] = kind;
    KartTable.extraUses[kart] = extra;
  }
  // One frame of the player's control step with these keys.
  void PlayerFrame(bool c, bool down = false) {
    // Sets both keys for this frame, runs the player's item step, then copies the keys to
    // previous, so C must be released for a frame before it counts as a new press again.
    KeyState.now[static_cast<int>(KeyCode::C)] = c ? 1 : 0;
    KeyState.now[static_cast<int>(KeyCode::Down)] = down ? 1 : 0;
    UsePlayerItem();
    for (int i = 0; i < 256; ++i) KeyState.previous[i] = KeyState.now[i];
  }
  static KitHandle WallModel() {
    // The static lambda loads the wall model once per process; the temp file name carries the
    // process id so parallel runs do not share a file, and the file exists only during the load.
    static KitHandle model = [] {
      const fs::path file = fs::temp_directory_path() / ("items_wall_" + std::to_string(::getpid()) + ".mqo");
      std::ofstream(file, std::ios::binary) << WallMqo;
      const KitHandle h = LoadModel(file.string().c_str());
      fs::remove(file);
      return h;
    }();
    return model;
  }
};

struct ThrowCase {
  const char* name;
  ItemKind kind;
  bool backward;
  Vector3 position;  // relative to the kart
  Vector3 velocity;
};

// Reads the slot from the pool that matches the kind; kinds without a pool here give a zero
// vector.
Vector3 ThrownPosition(ItemKind kind, int slot) {
  switch (kind) {
    case ItemKind::GreenComa: return GreenComaPool.position[slot];
    case ItemKind::MagnetComa: return MagnetComaPool.position[slot];
    case ItemKind::Tatumaki: return TatumakiPool.position[slot];
    case ItemKind::IceBall: return IceBallPool.position[slot];
    case ItemKind::Oil: return OilPool.position[slot];
    case ItemKind::Bakudan: return BakudanPool.position[slot];
    default: return {};
  }
}
Vector3 ThrownVelocity(ItemKind kind, int slot) {
  switch (kind) {
    case ItemKind::GreenComa: return GreenComaPool.velocity[slot];
    case ItemKind::MagnetComa: return MagnetComaPool.velocity[slot];
    case ItemKind::Tatumaki: return TatumakiPool.velocity[slot];
    case ItemKind::IceBall: return IceBallPool.velocity[slot];
    case ItemKind::Oil: return OilPool.velocity[slot];
    case ItemKind::Bakudan: return BakudanPool.velocity[slot];
    default: return {};
  }
}

// Compares each axis within 1e-4.
void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

}  // namespace

TEST_F(UseTest, PlayerThrowsAheadOrBehind) {
  // Heading 0 faces +z; speed 1 gives the object 3.
  using K = ItemKind;
  // Shells, magnets, whirlwinds and ice start 12.5 ahead or behind at height 5; the bomb starts 20
  // out and 8 up, rising at 2 only when thrown forward; oil always lands 12.5 behind and still,
  // whatever the Down key.
  const ThrowCase cases[] = {
      {"shell", K::GreenComa, false, {0, 5, 12.5f}, {0, 0, 3}},
      {"shell back", K::GreenComa, true, {0, 5, -12.5f}, {0, 0, -3}},
      {"magnet", K::MagnetComa, false, {0, 5, 12.5f}, {0, 0, 3}},
      {"whirlwind back", K::Tatumaki, true, {0, 5, -12.5f}, {0, 0, -3}},
      {"ice", K::IceBall, false, {0, 5, 12.5f}, {0, 0, 3}},
      {"bomb", K::Bakudan, false, {0, 8, 20}, {0, 2, 3}},
      {"bomb back", K::Bakudan, true, {0, 8, -20}, {0, 0, -3}},
      {"oil", K::Oil, false, {0, 5, -12.5f}, {0, 0, 0}},
      {"oil back", K::Oil, true, {0, 5, -12.5f}, {0, 0, 0}},
  };
  for (const ThrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    KartTable.position[0] = {100, 2, 50};
    // Tilting the kart on x and z leaves the expected positions unchanged; only the heading places
    // the object.
    KartTable.rotation[0] = {0.1f, 0, 0.2f};
    KartTable.speed[0] = 1;
    GiveItem(0, c.kind);
    PlayerFrame(true, c.backward);
    ExpectNear(ThrownPosition(c.kind, 0), {100 + c.position.x, 2 + c.position.y, 50 + c.position.z});
    ExpectNear(ThrownVelocity(c.kind, 0), c.velocity);
    // Throwing leaves the kart's own speed alone.
    EXPECT_EQ(KartTable.speed[0], 1.0f);
    EXPECT_EQ(KartTable.holderState[0], HeldItemState::Empty);
  }
  // After the loop, slot 0 of the oil pool holds the slick of the last case.
  EXPECT_EQ(OilPool.rotation[0].x, 0.1f);  // the slick lies as the kart stood
  EXPECT_EQ(OilPool.rotation[0].z, 0.2f);
}

TEST_F(UseTest, PlayerThrowFollowsTheHeading) {
  KartTable.position[0] = {0, 0, 0};
  KartTable.rotation[0].y = 1.5707964f;  // facing +x
  // Speed 1 gave the object 3 and speed 2 gives it 4, here along +x.
  KartTable.speed[0] = 2;
  GiveItem(0, ItemKind::MagnetComa);
  PlayerFrame(true);
  ExpectNear(MagnetComaPool.position[0], {12.5f, 5, 0});
  ExpectNear(MagnetComaPool.velocity[0], {4, 0, 0});
  EXPECT_EQ(MagnetComaPool.owner[0], 0);
  EXPECT_EQ(MagnetComaPool.target[0], -1);
  // The stored throw heading is the kart's heading plus pi.
  EXPECT_FLOAT_EQ(MagnetComaPool.throwHeading[0], 1.5707964f + 3.14159274f);
}

TEST_F(UseTest, ComputerThrowsAlongItsOwnHeading) {
  using K = ItemKind;
  // Computer heading 0 faces +x; the shell starts nearer than the player's.
  const ThrowCase cases[] = {
      {"shell", K::GreenComa, false, {10, 5, 0}, {3, 0, 0}},
      {"shell back", K::GreenComa, true, {-10, 5, 0}, {-3, 0, 0}},
      {"magnet", K::MagnetComa, false, {12.5f, 5, 0}, {3, 0, 0}},
      {"bomb", K::Bakudan, false, {20, 8, 0}, {3, 2, 0}},
      {"oil", K::Oil, false, {-12.5f, 5, 0}, {0, 0, 0}},
  };
  for (const ThrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    KartTable.position[2] = {0, 0, 0};
    KartTable.rotation[2].y = 0;
    KartTable.speed[2] = 1;
    // A computer kart throws backward by this flag instead of the Down key.
    KartTable.throwBackward[2] = c.backward ? 1 : 0;
    GiveItem(2, c.kind);
    UpdateComputerItems(2);
    ExpectNear(ThrownPosition(c.kind, 0), c.position);
    ExpectNear(ThrownVelocity(c.kind, 0), c.velocity);
  }
  // The recorded owner is the throwing kart, not the player.
  EXPECT_EQ(MagnetComaPool.owner[0], 2);
}

TEST_F(UseTest, PressDuringTheRouletteIsUsedUp) {
  // C is pressed while the roulette runs and stays held when the item arrives, so that press is
  // spent and the first throw needs a release and a new press.
  KartTable.holderState[0] = HeldItemState::Roulette;
  PlayerFrame(true);
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Roulette);
  GiveItem(0, ItemKind::GreenComa);
  PlayerFrame(true);  // still held: no new press
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Ready);
  PlayerFrame(false);
  PlayerFrame(true);
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Empty);
  EXPECT_EQ(GreenComaPool.state[0], ItemSlotState::Active);
}

TEST_F(UseTest, PressIsTakenEvenWithAnEmptyHolder) {
  KeyState.now[static_cast<int>(KeyCode::C)] = 1;
  UsePlayerItem();
  // UsePlayerItem records the key state itself, so the press is consumed even with nothing to use.
  EXPECT_EQ(KeyState.previous[static_cast<int>(KeyCode::C)], 1);
}

TEST_F(UseTest, TripleItemGivesThePlayerThreeThrowsAndAComputerTwo) {
  GiveItem(0, ItemKind::GreenComa, 2);
  int throws = 0;
  // Each throw needs a press and a release; extraUses 2 gives three throws, into slots 0 to 2.
  while (KartTable.holderState[0] == HeldItemState::Ready && throws < 10) {
    PlayerFrame(true);
    PlayerFrame(false);
    ++throws;
  }
  EXPECT_EQ(throws, 3);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(GreenComaPool.state[s], ItemSlotState::Active);

  GiveItem(1, ItemKind::Oil, 2);
  std::vector<int> uses;
  for (int f = 0; f < 300 && KartTable.holderState[1] == HeldItemState::Ready; ++f) {
    UpdateComputerItems(1);
    // A computer use sets itemUseDelay to 60; with extraUses 2 the kart uses at frames 0 and 60
    // only, then its holder is empty.
    if (KartTable.itemUseDelay[1] == 60) uses.push_back(f);
  }
  EXPECT_EQ(uses, (std::vector<int>{0, 60}));
  EXPECT_EQ(KartTable.holderState[1], HeldItemState::Empty);
  EXPECT_EQ(OilPool.state[1], ItemSlotState::Active);
  EXPECT_EQ(OilPool.state[2], ItemSlotState::Free);
}

TEST_F(UseTest, FullPoolStillCountsTheUse) {
  // Every shell slot is taken, so the throw finds no free slot.
  for (int s = 0; s < ItemPoolSize; ++s) PlaceShell(GreenComaPool, s, {0, -999, 0});
  GiveItem(0, ItemKind::GreenComa, 2);
  PlayerFrame(true);
  // The use still counts: extraUses drops from 2 to 1 and the item stays ready.
  EXPECT_EQ(KartTable.extraUses[0], 1);
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Ready);
  // No shell already in the pool was moved or replaced.
  for (int s = 0; s < ItemPoolSize; ++s) ASSERT_EQ(GreenComaPool.position[s].y, -999.0f);
  EXPECT_EQ(FindFreeItemSlot(ItemKind::GreenComa), -1);
  GreenComaPool.state[77] = ItemSlotState::Free;
  // Once slot 77 is freed the search returns it.
  EXPECT_EQ(FindFreeItemSlot(ItemKind::GreenComa), 77);
}

TEST_F(UseTest, ItemsThatActOnTheUser) {
  GiveItem(0, ItemKind::Barrier);
  PlayerFrame(true);
  // The barrier is set to 1.0; the X turbo gives 300 turbo frames of kind 1, the plain turbo kind
  // 0.
  EXPECT_EQ(KartTable.barrier[0], 1.0f);
  // Releasing C between uses makes the next press count.
  PlayerFrame(false);
  GiveItem(0, ItemKind::TurboBoostEngineX);
  PlayerFrame(true);
  EXPECT_EQ(KartTable.turboFrames[0], 300);
  EXPECT_EQ(KartTable.turboKind[0], 1);
  PlayerFrame(false);
  GiveItem(0, ItemKind::TurboBoostEngine);
  PlayerFrame(true);
  EXPECT_EQ(KartTable.turboKind[0], 0);
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Empty);
}

TEST_F(UseTest, UfoRisesAboveItsUserAndAStarRestartsTheSeries) {
  KartTable.position[3] = {10, 2, 30};
  GiveItem(3, ItemKind::UFO);
  UpdateComputerItems(3);
  EXPECT_EQ(UfoPool.state[0], UfoState::Rising);
  EXPECT_EQ(UfoPool.owner[0], 3);
  // The UFO starts 30 above kart 3: y 2 becomes 32.
  ExpectNear(UfoPool.position[0], {10, 32, 30});
  EXPECT_EQ(UfoPool.blastScale[0], 0.5f);

  // Using a star during a running series restarts it for the new owner with its strikes cleared.
  StarStrike.state = StarState::Falling;
  StarStrike.owner = 1;
  StarStrike.strikes = 30;
  GiveItem(0, ItemKind::Star);
  PlayerFrame(true);
  EXPECT_EQ(StarStrike.state, StarState::PickTarget);
  EXPECT_EQ(StarStrike.owner, 0);
  EXPECT_EQ(StarStrike.strikes, 0);
}

TEST_F(UseTest, ComputerWaitsForItsDelayAndControl) {
  struct Case {
    const char* name;
    KartHitState hit;
    int onGround, jump, frozen, turbo;
    bool used;
  };
  // A computer kart uses its item only on the ground and free of spin, jump and freeze; a turbo
  // does not hold it back while the delay is already 0.
  const Case cases[] = {
      {"free", KartHitState::None, 1, 0, 0, 0, true},
      {"spinning", KartHitState::Spinning, 1, 0, 0, 0, false},
      {"airborne", KartHitState::None, 0, 0, 0, 0, false},
      {"jumping", KartHitState::None, 1, 1, 0, 0, false},
      {"frozen", KartHitState::None, 1, 0, 1, 0, false},
      {"turbo", KartHitState::None, 1, 0, 0, 100, true},  // the delay is already 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    GiveItem(4, ItemKind::Barrier);
    KartTable.hitState[4] = c.hit;
    KartTable.onGround[4] = c.onGround;
    KartTable.jumpFlight[4] = c.jump;
    KartTable.frozen[4] = c.frozen;
    KartTable.turboFrames[4] = c.turbo;
    UpdateComputerItems(4);
    EXPECT_EQ(KartTable.barrier[4] > 0, c.used);
  }
  // The delay does not count down during a turbo.
  SetUp();
  GiveItem(4, ItemKind::Barrier);
  // Delay 1 does not count down while turbo frames remain; one update after the turbo both ends
  // the delay and raises the barrier.
  KartTable.itemUseDelay[4] = 1;
  KartTable.turboFrames[4] = 100;
  UpdateComputerItems(4);
  EXPECT_EQ(KartTable.itemUseDelay[4], 1);
  KartTable.turboFrames[4] = 0;
  UpdateComputerItems(4);
  EXPECT_EQ(KartTable.barrier[4], 1.0f);
}

TEST_F(UseTest, ThrowIntoAWall) {
  const KitHandle wall = WallModel();
  // The test needs a loaded model handle above 0.
  ASSERT_GT(wall, 0);
  struct Case {
    const char* name;
    ItemKind kind;
    bool shielded, backward;
    KartHitState hitAfter;
    int stateAfter;
  };
  using K = ItemKind;
  const KartHitState N = KartHitState::None, S = KartHitState::Spinning, L = KartHitState::Launched;
  // Forward throws meet the wall 10 units ahead: shells, magnets and ice spin the thrower and
  // their slot reads 0, a whirlwind launches it and stays 1, a bomb spins it and reads 2. Thrown
  // backward there is no wall and the shell stays 1; with a barrier there is no hit and the
  // whirlwind reads 0. States are compared as raw integers.
  const Case cases[] = {
      {"shell", K::GreenComa, false, false, S, 0},
      {"shell behind, no wall", K::GreenComa, false, true, N, 1},
      {"magnet", K::MagnetComa, false, false, S, 0},
      {"ice", K::IceBall, false, false, S, 0},
      {"whirlwind", K::Tatumaki, false, false, L, 1},
      {"bomb", K::Bakudan, false, false, S, 2},
      {"shielded shell", K::GreenComa, true, false, N, 0},
      {"shielded whirlwind", K::Tatumaki, true, false, N, 0},
      {"shielded bomb", K::Bakudan, true, false, N, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    CourseGraphics.courseModel = wall;
    // The kart stands 1 above the road square, facing +z toward the wall.
    KartTable.position[0] = {0, 1, 0};
    // Any barrier above zero, here 0.5, counts as a shield.
    if (c.shielded) KartTable.barrier[0] = 0.5f;
    GiveItem(0, c.kind);
    PlayerFrame(true, c.backward);
    EXPECT_EQ(KartTable.hitState[0], c.hitAfter);
    int state = -1;
    switch (c.kind) {
      case K::GreenComa: state = static_cast<int>(GreenComaPool.state[0]); break;
      case K::MagnetComa: state = static_cast<int>(MagnetComaPool.state[0]); break;
      case K::IceBall: state = static_cast<int>(IceBallPool.state[0]); break;
      case K::Tatumaki: state = static_cast<int>(TatumakiPool.state[0]); break;
      case K::Bakudan: state = static_cast<int>(BakudanPool.state[0]); break;
      default: break;
    }
    EXPECT_EQ(state, c.stateAfter);
  }
  // Oil goes behind, away from the wall.
  SetUp();
  CourseGraphics.courseModel = wall;
  KartTable.position[0] = {0, 1, 0};
  GiveItem(0, ItemKind::Oil);
  PlayerFrame(true);
  EXPECT_EQ(OilPool.state[0], ItemSlotState::Active);
  CourseGraphics.courseModel = 0;
}
