// A process killed while it writes "save.dat" leaves the old or the new file, whole: a child
// rewrites the file in a loop, each record with its own money, and is killed at random moments;
// once with "save.dat" a plain file, once with it a link to a file in another folder.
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
#include "common/save_data.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kKillsEach = 200;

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

// Writes records from..., telling the parent of each one done through the pipe.
[[noreturn]] void WriteForever(int64_t from, int done) {
  CaptureMessageBoxesForTesting(true);
  for (int64_t k = from;; ++k) {
    SaveData = Record(k);
    if (!WriteSaveData()) _exit(3);
    const char tick = 1;
    if (write(done, &tick, 1) != 1) _exit(4);
  }
}

}  // namespace

TEST(SaveKill, EveryKillLeavesTheOldOrTheNewFileWhole) {
  const fs::path dir = fs::temp_directory_path() / ("save-kill-" + std::to_string(getpid()));
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "save.dat a link" : "save.dat a file");
    fs::remove_all(dir);
    fs::create_directories(dir / "slot");
    const fs::path file = linked ? dir / "slot" / "progress.bin" : dir / "save.dat";
    if (linked) fs::create_symlink("slot/progress.bin", dir / "save.dat");
    {
      const Bytes first = RecordImage(0);
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(first.data()), SaveFileSize);
    }
    std::mt19937 random(12345);
    int64_t last = 0;  // the money of the file the last round left
    int changed = 0;   // rounds that left a newer file
    int atLeastOneWrite = 0;
    for (int round = 0; round < kKillsEach; ++round) {
      int done[2];
      ASSERT_EQ(pipe(done), 0);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(done[0]);
        if (chdir(dir.c_str()) != 0) _exit(2);
        WriteForever(last + 1, done[1]);
      }
      close(done[1]);
      // After none, one or two whole writes, and then anywhere in the steps of the next ones.
      const int writes = std::uniform_int_distribution<int>(0, 2)(random);
      char tick;
      int told = 0;
      while (told < writes && read(done[0], &tick, 1) == 1) ++told;
      usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
      kill(child, SIGKILL);
      close(done[0]);
      ASSERT_EQ(told, writes) << "round " << round;
      if (writes > 0) ++atLeastOneWrite;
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
    EXPECT_EQ(fs::is_symlink(dir / "save.dat"), linked);
    EXPECT_GE(changed, atLeastOneWrite);
  }
  fs::remove_all(dir);
}
