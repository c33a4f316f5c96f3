#include "services/version.h"

namespace services {

// The build reads the version from this line.
const char gameversion[] = "1.1";

}  // namespace services
