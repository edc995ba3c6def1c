// What the items let the player hear: which effect plays, at which distance volume, and the
// silences of the attract demo and of sound effects switched off.
#include <cstring>

#include "common/asset_tables.h"
#include "handle_table.h"
#include "items_fixture.h"
#include "kit/sound.h"
#include "sound_internal.h"
#include "../support/test_sound.h"

namespace {

using test_support::MakeTestSound;

// Reads the stored volume of the sound object behind the handle, or -1 when the handle does not
// resolve to one.
int Volume(KitHandle h) {
  auto s = FindKitObjectAs<SoundObject>(h, HandleKind::Sound);
  return s ? s->volume : -1;
}

// Only a return of exactly 1 counts as playing.
bool Playing(SoundEffectSlot slot) { return CheckSoundPlaying(SoundEffectHandle(slot)) == 1; }

class SoundsTest : public ItemsTest {
 public:
  // The kit and asset tables are reset before the fixture's own SetUp, so every test starts with
  // no sounds loaded.
  void SetUp() override {
    ResetKitForTesting();
    ClearAssetTablesForTesting();
    ItemsTest::SetUp();
  }
  void TearDown() override { ClearAssetTablesForTesting(); }
  // Sound effects on (or only loaded, as the tables are with effects off: all 0 then).
  static void LoadSounds(bool on) {
    GameSettings.soundEffects = on ? 1 : 0;
    // With effects off the tables are left as cleared, so no handle refers to a test sound.
    if (!on) return;
    for (KitHandle& h : MusicTable) h = MakeTestSound();
    for (KitHandle& h : SoundEffectTable) h = MakeTestSound();
    // Each index is the hum of the UFO pool slot with the same number; the UFO test uses index 2.
    for (int i = 0; i < 4; ++i) UfoSoundTable[i] = MakeTestSound();
  }
};

}  // namespace

TEST_F(SoundsTest, BombContactPlaysTheBlastAtItsDistanceAndTheDamageForThePlayer) {
  struct Case {
    const char* name;
    bool on;
    int demo;
    bool blast, damage;
  };
  const Case cases[] = {
      {"race", true, 0, true, true},
      {"attract demo", true, 1, false, false},
      {"effects off", false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp and TearDown are called by hand so each case starts from a fresh race and kit.
    SetUp();
    LoadSounds(c.on);
    RaceSetup.demo = c.demo;
    KartTable.position[0] = {100, 0, 0};
    // The bomb sits 6 units from kart 0, close enough to launch it on this update; at that
    // distance the expected blast volume stays 255.
    PlaceBomb(0, {100, 0, 6});
    UpdateItemsInFlight();
    EXPECT_EQ(KartTable.hitState[0], KartHitState::Launched);
    EXPECT_EQ(Playing(SoundEffectSlot::Bakuhatu), c.blast);
    EXPECT_EQ(Playing(SoundEffectSlot::ItemDamage), c.damage);
    if (c.blast) {
      EXPECT_EQ(Volume(SoundEffectHandle(SoundEffectSlot::Bakuhatu)), 255);
    }
    TearDown();
  }
}

TEST_F(SoundsTest, FuseEndIsHeardFainterFarAway) {
  LoadSounds(true);
  KartTable.position[0] = {0, 0, 0};
  PlaceBomb(3, {0, 1000, 0});
  // A fuse of 300 makes this update end it, with the bomb 1000 units above kart 0.
  BakudanPool.fuse[3] = 300;
  UpdateItemsInFlight();
  EXPECT_EQ(BakudanPool.state[3], BakudanState::Exploding);
  // Across these tests the expected volume is 255 less a tenth of the distance, truncated: 999.95
  // gives 99, 30 gives 3 and 700 gives 70.
  EXPECT_TRUE(Playing(SoundEffectSlot::Bakuhatu));
  // The bomb fell 0.05 before it went off: 999.95 away.
  EXPECT_EQ(Volume(SoundEffectHandle(SoundEffectSlot::Bakuhatu)), 255 - 99);
  // No kart is near enough to be damaged, so only the blast is heard.
  EXPECT_FALSE(Playing(SoundEffectSlot::ItemDamage));
}

TEST_F(SoundsTest, ShellHitsOnlyThePlayerAudibly) {
  LoadSounds(true);
  // Kart 1 is a computer kart: the shell 3 units away spins it, but the damage sound stays silent.
  KartTable.position[1] = {0, 0, 0};
  PlaceShell(GreenComaPool, 0, {3, 0.05f, 0});
  UpdateItemsInFlight();
  EXPECT_EQ(KartTable.hitState[1], KartHitState::Spinning);
  EXPECT_FALSE(Playing(SoundEffectSlot::ItemDamage));
  // The same hit on kart 0, the player, plays the damage sound.
  KartTable.position[0] = {500, 0, 0};
  PlaceShell(GreenComaPool, 0, {503, 0.05f, 0});
  UpdateItemsInFlight();
  EXPECT_TRUE(Playing(SoundEffectSlot::ItemDamage));
}

TEST_F(SoundsTest, UfoHumsWhileItFliesAndFallsSilentAtItsBlast) {
  for (int demo : {0, 1}) {
    SCOPED_TRACE(demo);
    SetUp();
    LoadSounds(true);
    RaceSetup.demo = demo;
    for (int k = 0; k < RaceSetup.kartCount; ++k) KartTable.racePosition[k] = k;
    KartTable.position[0] = {0, 0, 0};
    UfoPool.position[2] = {0, 30, 0};
    UfoPool.owner[2] = 0;
    UfoPool.timer[2] = 0;
    UfoPool.speed[2] = 0;
    UfoPool.opacity[2] = 1;
    UfoPool.state[2] = UfoState::Rising;
    UpdateItemsInFlight();
    const KitHandle hum = UfoSoundTable[2];
    // The hum starts only outside the attract demo.
    EXPECT_EQ(CheckSoundPlaying(hum) == 1, demo == 0);
    if (demo == 0) {
      EXPECT_EQ(Volume(hum), 255 - 3);  // 30 above kart 0
    }
    int frames = 0;
    while (UfoPool.state[2] != UfoState::Exploding && frames++ < 200) UpdateItemsInFlight();
    EXPECT_EQ(UfoPool.state[2], UfoState::Exploding);
    // At the blast the hum is stopped in both modes.
    EXPECT_EQ(CheckSoundPlaying(hum), 0);
    EXPECT_EQ(Playing(SoundEffectSlot::Bakuhatu), demo == 0);
    TearDown();
  }
}

TEST_F(SoundsTest, StarWhistlesAtItsTargetsDistance) {
  LoadSounds(true);
  SetKartCount(2);
  KartTable.position[0] = {0, 0, 0};
  KartTable.position[1] = {500, 0, 0};
  // With two karts the star can only pick kart 1, 500 away; its whistle is expected at the volume
  // of a distance of 700.
  StarStrike.state = StarState::PickTarget;
  StarStrike.owner = 0;
  UpdateItemsInFlight();
  EXPECT_TRUE(Playing(SoundEffectSlot::ItemShot2));
  EXPECT_EQ(Volume(SoundEffectHandle(SoundEffectSlot::ItemShot2)), 255 - 70);  // 500 + 200 away
}

TEST_F(SoundsTest, BoxesThrowsAndDiamondsOfThePlayer) {
  LoadSounds(true);
  KartTable.position[1] = {0, 0, 0};
  ItemBoxTable.position[0] = {0, 0, 5};
  ItemBoxTable.taken[0] = 0;
  ItemBoxTable.count = 1;
  CollectItemBoxes();
  // Kart 1 takes the box without a sound.
  EXPECT_FALSE(Playing(SoundEffectSlot::Itembox));  // a computer kart's box
  KartTable.position[0] = {0, 0, 0};
  // Marking the box untaken again lets kart 0, now on the same spot, take it.
  ItemBoxTable.taken[0] = 0;
  CollectItemBoxes();
  EXPECT_TRUE(Playing(SoundEffectSlot::Itembox));

  // The throw sound plays on every press with an item ready, also into a full pool.
  for (int s = 0; s < ItemPoolSize; ++s) PlaceShell(IceBallPool, s, {0, -999, 0});
  KartTable.holderState[0] = HeldItemState::Ready;
  KartTable.heldItem[0] = ItemKind::IceBall;
  KeyState.now[static_cast<int>(KeyCode::C)] = 1;
  UsePlayerItem();
  EXPECT_TRUE(Playing(SoundEffectSlot::ItemShot));
  // The holder still empties even though nothing was spawned.
  EXPECT_EQ(KartTable.holderState[0], HeldItemState::Empty);

  RaceSetup.missionRun = 1;
  SetKartCount(1);
  KartTable.position[0] = {0, 0, 0};
  DiamondPool.present[0] = 1;
  DiamondPool.position[0] = {0, 0, 10};
  // One diamond left, 10 units from kart 0: taking it ends the mission run, plays the finish and
  // stops the course music started below.
  DiamondsLeft = 1;
  PlaySoundHandle(MusicHandle(MusicSlot::CourseBgm), PlayType::Loop, 1);
  UpdateItemsInFlight();
  EXPECT_TRUE(Playing(SoundEffectSlot::Diamond));
  EXPECT_TRUE(Playing(SoundEffectSlot::CourseFinish));
  EXPECT_EQ(CheckSoundPlaying(MusicHandle(MusicSlot::CourseBgm)), 0);
  EXPECT_EQ(RaceState.finished, 1);
}

TEST_F(SoundsTest, FailedAvoidItemsRunStopsTheMusic) {
  LoadSounds(true);
  RaceSetup.missionRun = 1;
  // Under the AvoidItems goal a whirlwind hitting the player fails the mission, stops the music
  // and plays the damage sound.
  MissionInfo.goal = static_cast<int32_t>(MissionGoal::AvoidItems);
  SetKartCount(1);
  KartTable.position[0] = {0, 0, 0};
  PlaySoundHandle(MusicHandle(MusicSlot::CourseBgm), PlayType::Loop, 1);
  PlaceShell(TatumakiPool, 0, {3, 0.05f, 0});
  UpdateItemsInFlight();
  EXPECT_EQ(RaceResult.missionFailed, 1);
  EXPECT_EQ(CheckSoundPlaying(MusicHandle(MusicSlot::CourseBgm)), 0);
  EXPECT_TRUE(Playing(SoundEffectSlot::ItemDamage));
}
