// Math helpers, random integers, time and the handle rules.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "handle_table.h"
#include "kit/async.h"
#include "kit/datafile.h"
#include "kit/math.h"
#include "kit/system.h"
#include "kit/testing.h"

namespace {
// Sine and cosine of this float quarter turn are not exact, which is why ExpectVector compares
// within a tolerance.
constexpr float kPi = 3.14159265358979f;

// Each component is compared separately within eps, by default 1e-5.
void ExpectVector(Vector3 v, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// Directions are row vectors multiplied on the left, v times M. Each case follows one unit axis:
// for example, Y by 30 degrees takes +z to (sin 30, 0, cos 30), which is (0.5, 0, 0.866).
TEST(KitMath, RotationsTakeAxesWhereRowVectorsSay) {
  struct Case {
    const char* name;
    Matrix4 m;
    Vector3 in, out;
  } cases[] = {
      {"Y(90) takes +z to +x", MakeRotationY(kPi / 2), {0, 0, 1}, {1, 0, 0}},
      {"Y(90) takes +x to -z", MakeRotationY(kPi / 2), {1, 0, 0}, {0, 0, -1}},
      {"Y(30) takes +z to (sin, 0, cos)", MakeRotationY(kPi / 6), {0, 0, 1}, {0.5f, 0, std::sqrt(3.0f) / 2}},
      {"X(90) takes +y to +z", MakeRotationX(kPi / 2), {0, 1, 0}, {0, 0, 1}},
      {"X(90) takes +z to -y", MakeRotationX(kPi / 2), {0, 0, 1}, {0, -1, 0}},
      {"Z(90) takes +x to +y", MakeRotationZ(kPi / 2), {1, 0, 0}, {0, 1, 0}},
      {"Z(90) takes +y to -x", MakeRotationZ(kPi / 2), {0, 1, 0}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectVector(TransformDirection(c.in, c.m), c.out.x, c.out.y, c.out.z);
  }
}

// MultiplyMatrices(A, B) applies A first and B second, because row vectors are multiplied on the
// left.
TEST(KitMath, ProductAppliesLeftFactorFirst) {
  // +x rotated about z by 90 becomes +y, then about x by 90 becomes +z.
  Matrix4 both = MultiplyMatrices(MakeRotationZ(kPi / 2), MakeRotationX(kPi / 2));
  ExpectVector(TransformDirection({1, 0, 0}, both), 0, 0, 1);
  // The other order: +x stays under X, then Z takes it to +y.
  ExpectVector(TransformDirection({1, 0, 0}, MultiplyMatrices(MakeRotationX(kPi / 2), MakeRotationZ(kPi / 2))),
               0, 1, 0);
  // Scale, then rotate, then translate: the drawn transform order.
  Matrix4 m = MultiplyMatrices(MultiplyMatrices(MakeScaleMatrix({2, 2, 2}), MakeRotationY(kPi / 2)),
                               MakeTranslationMatrix({10, 0, 0}));
  // Traced: (0,0,1) scaled by 2 is (0,0,2), Y by 90 takes it to (2,0,0), and the translation by
  // +10 gives (12,0,0).
  ExpectVector(TransformPoint({0, 0, 1}, m), 12, 0, 0);
  Matrix4 inv;
  ASSERT_TRUE(InvertMatrix(m, &inv));
  // The inverse takes (12,0,0) back to (0,0,1), which shows the translation is undone as well.
  ExpectVector(TransformPoint({12, 0, 0}, inv), 0, 0, 1);
  // A zero scale on y makes the matrix singular, so the inversion reports failure.
  EXPECT_FALSE(InvertMatrix(MakeScaleMatrix({1, 0, 1}), &inv));
}

TEST(KitMath, NormalizeAndLength) {
  EXPECT_FLOAT_EQ(GetVectorLength({3, 4, 12}), 13);
  ExpectVector(NormalizeVector({0, 3, 4}), 0, 0.6f, 0.8f);
  // Squared length below 1e-7 is no direction.
  ExpectVector(NormalizeVector({0, 0, 0}), -1, -1, -1);
  // 0.0003 squared is 9e-8, which is below 1e-7, so the result is (-1,-1,-1).
  ExpectVector(NormalizeVector({0.0003f, 0, 0}), -1, -1, -1);  // 9e-8
  // 0.0004 squared is 1.6e-7, which is above the threshold, so the vector normalises to +x.
  ExpectVector(NormalizeVector({0.0004f, 0, 0}), 1, 0, 0);     // 1.6e-7
  // The arguments go in r, g, b, a order, so the third one lands in b.
  FloatColor c = MakeFloatColor(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_FLOAT_EQ(c.b, 0.3f);
}

TEST(KitRandom, RangeSeedAndDegenerateMax) {
  ResetKitForTesting();
  // The same seed must replay the same 200 draws.
  SetRandomSeedForTesting(42);
  std::vector<int> first;
  for (int i = 0; i < 200; ++i) first.push_back(GetRandomInt(23));
  SetRandomSeedForTesting(42);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(GetRandomInt(23), first[i]);

  std::set<int> seen;
  // 5000 draws must stay within 0..23 inclusive and hit all 24 values.
  for (int i = 0; i < 5000; ++i) {
    int v = GetRandomInt(23);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 23);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 24u) << "0..max inclusive";
  // A maximum of zero or below always yields 0.
  for (int max : {0, -1, -100}) EXPECT_EQ(GetRandomInt(max), 0);
  std::set<int> coin;
  for (int i = 0; i < 200; ++i) coin.insert(GetRandomInt(1));
  EXPECT_EQ(coin, (std::set<int>{0, 1}));
  // The largest maximum must not wrap to a negative result.
  int big = GetRandomInt(INT32_MAX);
  EXPECT_GE(big, 0);

  // A neighbouring seed must give a different sequence.
  SetRandomSeedForTesting(43);
  std::vector<int> other;
  for (int i = 0; i < 200; ++i) other.push_back(GetRandomInt(23));
  EXPECT_NE(other, first);
}

TEST(KitRandom, SeedGivesFixedSequence) {
  // The generator and mapping are ours, so these draws hold on every compiler and library
  // (replays and scripted runs rely on it).
  struct Case {
    uint64_t seed;
    int32_t max;
    std::vector<int> draws;
  } cases[] = {
      {1, 99, {70, 52, 57, 39, 69, 14, 7, 38}},
      {20261212, 23, {22, 8, 12, 8, 8, 19}},
  };
  for (const Case& c : cases) {
    SetRandomSeedForTesting(c.seed);
    std::vector<int> got;
    for (size_t i = 0; i < c.draws.size(); ++i) got.push_back(GetRandomInt(c.max));
    EXPECT_EQ(got, c.draws) << "seed " << c.seed;
  }
}

// The virtual clock starts at 0 and moves only through WaitMilliseconds and
// AdvanceVirtualClockForTesting. Waits of zero or less add nothing, so the total is 16 + 1000 =
// 1016.
TEST(KitTime, VirtualClockAdvancesOnlyByWaits) {
  ResetKitForTesting();
  UseVirtualClockForTesting(true);
  EXPECT_EQ(GetMilliseconds(), 0);
  WaitMilliseconds(16);
  WaitMilliseconds(0);
  WaitMilliseconds(-5);
  EXPECT_EQ(GetMilliseconds(), 16);
  AdvanceVirtualClockForTesting(1000);
  SleepThread(50);  // a sleep never moves the game's clock
  EXPECT_EQ(GetMilliseconds(), 1016);
  // Back on the real clock, a 5 ms wait takes at least 5 ms.
  UseVirtualClockForTesting(false);
  int64_t a = GetMilliseconds();
  WaitMilliseconds(5);
  EXPECT_GE(GetMilliseconds() - a, 5);
}

TEST(KitTime, LocalHourSeam) {
  ResetKitForTesting();
  KitDateTime now;
  ASSERT_EQ(GetLocalDateTime(&now), 0);
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  // The override fixes the reported hour at 22.
  SetLocalHourForTesting(22);
  ASSERT_EQ(GetLocalDateTime(&now), 0);
  EXPECT_EQ(now.hour, 22);
  EXPECT_EQ(GetLocalDateTime(nullptr), -1);
  ResetKitForTesting();
}

// The test keeps no other shared_ptr to a Dummy, so the counter rises exactly when the handle
// table lets go of one.
struct Dummy : KitObject {
  explicit Dummy(int* counter) : destroyed(counter) {}
  ~Dummy() override { ++*destroyed; }
  int* destroyed;
};

TEST(KitHandles, BadHandlesGiveMinusOne) {
  ResetKitForTesting();
  int destroyed = 0;
  KitHandle image = AddKitObject(HandleKind::Image, std::make_shared<Dummy>(&destroyed));
  KitHandle model = AddKitObject(HandleKind::Model, std::make_shared<Dummy>(&destroyed));
  ASSERT_GT(image, 0);
  ASSERT_GT(model, 0);
  EXPECT_NE(image, model);

  struct Case {
    const char* name;
    KitHandle handle;
  } bad[] = {{"zero", 0}, {"minus one", -1}, {"back buffer", DrawTargetBackBuffer}, {"never issued", 0x0FFFFF}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeleteHandle(c.handle), -1);
    EXPECT_EQ(GetHandleLoadState(c.handle), -1);
    EXPECT_EQ(SeekDataFile(c.handle, 0, 0), -1);
  }
  // Wrong kind: an image is no data file.
  char16_t line[8] = u"keep";
  // A handle of the wrong kind fails the same way and leaves the buffer untouched.
  EXPECT_EQ(ReadDataFileLine(line, 8, image), -1);
  EXPECT_EQ(std::u16string(line), u"keep");
  EXPECT_EQ(FindKitObject(image, HandleKind::Model), nullptr);

  // DeleteHandle releases any live object, models included, exactly once.
  EXPECT_EQ(GetHandleLoadState(image), 0);
  EXPECT_EQ(DeleteHandle(image), 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(DeleteHandle(image), -1);
  EXPECT_EQ(GetHandleLoadState(image), -1);
  // The slot is reused, but the stale handle stays dead.
  KitHandle again = AddKitObject(HandleKind::Image, std::make_shared<Dummy>(&destroyed));
  EXPECT_NE(again, image);
  EXPECT_EQ(DeleteHandle(image), -1);
  EXPECT_EQ(DeleteHandle(model), 0);
  EXPECT_EQ(destroyed, 2);
  // A reset releases the one object still alive, again, so the count reaches 3.
  ResetKitForTesting();
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(DeleteHandle(again), -1);
}

// 1000 add-and-delete cycles must each give a distinct value. Afterwards, every one of them
// reports HandleKind::None.
TEST(KitHandles, NoHandleValueComesBack) {
  ResetKitForTesting();
  int destroyed = 0;
  std::set<KitHandle> issued;
  for (int i = 0; i < 1000; ++i) {
    KitHandle h = AddKitObject(HandleKind::ShadowMap, std::make_shared<Dummy>(&destroyed));
    ASSERT_GT(h, 0);
    EXPECT_TRUE(issued.insert(h).second) << "handle " << h << " issued twice";
    ASSERT_EQ(DeleteHandle(h), 0);
  }
  for (KitHandle h : issued) EXPECT_EQ(GetKitHandleKind(h), HandleKind::None);
  ResetKitForTesting();
}
}  // namespace
