// Keeps kit_platform a valid library while its areas are filled in.
namespace kit_platform_placeholder { int unused = 0; }
