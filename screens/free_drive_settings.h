#pragma once
// The Free Drive settings: engine class, computer drivers, laps, time of day and mirror mode.

constexpr int FreeDriveRowCount = 5;
enum class FreeDriveRow : int { EngineClass = 0, Drivers = 1, Laps = 2, TimeOfDay = 3, Mirror = 4 };

// The caption of a row with the current value of RaceSetup, written into text (size bytes).
void FormatFreeDriveRow(FreeDriveRow row, char* text, int size);
