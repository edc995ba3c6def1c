#pragma once
// Pieces of kit/core that its own files share (start, stop and test reset of each piece).
void SeedKitRandomFromClock();
void ResetKitLogForTesting();
void ResetKitTimeForTesting();
void ResetPlainFilesForTesting();
void StartKitLoaders();
void StopKitLoaders();  // joins; queued and main-thread work is dropped and marked failed
void ResetKitLoadsForTesting();
