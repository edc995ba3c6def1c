#include "generate.h"
namespace datagen {
void GenerateModels(FileSet*, std::vector<Preview>*) {}
}
