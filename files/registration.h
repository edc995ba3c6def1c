#pragma once
// Plugs the game's file readers into the kit: the archive layer's start and end and the
// MV1 model reader. Call once, before InitializeKit.
void RegisterGameFileReaders();
