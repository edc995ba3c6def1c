// Keeps game_files a valid library while its units are filled in.
namespace game_files_placeholder { int unused = 0; }
