#pragma once
// Subcommands of kit-snapshot; each lives in its own file of this folder.
int SnapshotCard(int argc, char** argv);    // 2D test card
int SnapshotSound(int argc, char** argv);   // mixer render to WAV
int SnapshotDialog(int argc, char** argv);  // settings dialog
int Snapshot3d(int argc, char** argv);      // lit 3D scene
