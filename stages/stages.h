// The four stages. Each plays its stage once and reports the outcome only
// through hero::life, hero::level and hero::timebonus.
#pragma once

namespace evneb {

void stg1();
void stg2();
void stg3();
void stg4();

}  // namespace evneb
