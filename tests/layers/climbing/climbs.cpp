// Fixture of the layers test: an include that climbs through a root's link. Never compiled.
#include "race/../shell/startup.h"
