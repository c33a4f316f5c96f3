// The four stages. Each plays its stage once and reports the outcome only
// through hero::life, hero::level and hero::timebonus.
#pragma once

#include "stages/runner.h"

namespace evneb {

void stg1();
void stg2();
void stg3();
void stg4();

// Stage 1 to 4 set up and ready to run, for tools that drive it themselves.
stage makestage(int number);

}  // namespace evneb
