// Stand-ins until the stages are built: each completes its stage at once.
#include "shell/gamestate.h"
#include "stages/stages.h"

namespace evneb {

static void complete(int n)
{
    hero::level = n + 1;
    hero::life = 5;
}

void stg1() { complete(1); }
void stg2() { complete(2); }
void stg3() { complete(3); }
void stg4() { complete(4); }

}  // namespace evneb
