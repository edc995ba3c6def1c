#include "generate.h"
namespace datagen {
void GenerateSounds(FileSet*) {}
}
