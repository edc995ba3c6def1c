#pragma once
// Subcommands of kit-snapshot; each lives in its own file of this folder.
#include <string>

int SnapshotCard(int argc, char** argv);    // 2D test card
int SnapshotSound(int argc, char** argv);   // mixer render to WAV
int SnapshotDialog(int argc, char** argv);  // settings dialog
int Snapshot3d(int argc, char** argv);      // lit 3D scene

// For the picture subcommands ("kit-snapshot NAME OUT.png"): runs render(absolute OUT) in a
// fresh folder of its own, for the kit's instance lock and the files it writes, removed after.
int RunPictureSnapshot(const char* name, int argc, char** argv, int (*render)(const std::string& outPath));
// Flips the finished frame, saves the back buffer as OUT and shuts the kit down; 0, or 1 with a
// message when the file cannot be written.
int SaveFrameAndShutDown(const char* name, const std::string& outPath);
