// Keeps kit_core a valid library while its areas are filled in.
namespace kit_core_placeholder { int unused = 0; }
