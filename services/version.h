// The game's version: the one place it is written. The build reads it for the
// package, --version prints it, the title line shows it and every recording
// names the version that made it.
#pragma once

namespace services {

constexpr char gameversion[] = "1.1";

}  // namespace services
