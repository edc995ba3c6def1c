// The game's executable: run it from the folder that holds Data.bin.
#include "shell/startup.h"

int main() { return WinMain(nullptr, nullptr, nullptr, 1); }
