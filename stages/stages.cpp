#include "stages/stages.h"

#include "stages/layout.h"

namespace evneb {

stage makestage(int number)
{
    switch (number) {
    case 1: return makestage1();
    case 2: return makestage2();
    case 3: return makestage3();
    default: return makestage4();
    }
}

// Every attempt starts from the stage's own layout: a fresh set of objects.
static void playstage(int number)
{
    stage s = makestage(number);
    runstage(s);
}

void stg1() { playstage(1); }
void stg2() { playstage(2); }
void stg3() { playstage(3); }
void stg4() { playstage(4); }

}  // namespace evneb
