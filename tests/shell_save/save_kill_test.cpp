// A process killed while it writes "save.dat" leaves the old or the new file, whole: a child
// rewrites the file in a loop, each record with its own money, and is killed at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kit/testing.h"
#include "shell/save_data.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kKills = 300;

Bytes ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The k-th record the child writes: the defaults with money k and a few fields that change with it.
SaveDataRecord Record(int64_t k) {
  SaveDataRecord r;
  FillDefaultSaveData(&r);
  r.money = k;
  r.bestTimes[static_cast<size_t>(k % SaveTimeGroups)][0] = k * 1000;
  r.missionRanks[static_cast<size_t>(k % SaveMissionRankCount)] = static_cast<uint8_t>(k % 5);
  return r;
}

Bytes RecordImage(int64_t k) {
  Bytes bytes(SaveFileSize);
  SerializeSaveData(Record(k), bytes.data());
  return bytes;
}

int64_t MoneyOf(const Bytes& file) {
  int64_t money = 0;
  for (int i = 0; i < 8; ++i) money |= int64_t(file[10 + i]) << (8 * i);
  return money;
}

[[noreturn]] void WriteForever(int64_t from) {
  CaptureMessageBoxesForTesting(true);
  for (int64_t k = from;; ++k) {
    SaveData = Record(k);
    if (!WriteSaveData()) _exit(3);
  }
}

}  // namespace

TEST(SaveKill, EveryKillLeavesTheOldOrTheNewFileWhole) {
  const fs::path dir = fs::temp_directory_path() / ("save-kill-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "save.dat";
  {
    const Bytes first = RecordImage(0);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(first.data()), SaveFileSize);
  }
  std::mt19937 random(12345);
  int64_t last = 0;    // the money of the file the last round left
  int changed = 0;     // rounds whose kill came after at least one whole write
  for (int round = 0; round < kKills; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(2);
      WriteForever(last + 1);
    }
    // From at once to a few writes in: the kill lands anywhere in the steps of a write.
    usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    const Bytes now = ReadFileBytes(file);
    ASSERT_EQ(now.size(), static_cast<size_t>(SaveFileSize)) << "round " << round;
    const int64_t money = MoneyOf(now);
    ASSERT_GE(money, last) << "round " << round << ": an older file came back";
    ASSERT_EQ(now, RecordImage(money)) << "round " << round << ": not a whole record";
    if (money != last) ++changed;
    last = money;
  }
  // The kills did land between writes, not only before the first one.
  EXPECT_GT(changed, kKills / 10);
  fs::remove_all(dir);
}
