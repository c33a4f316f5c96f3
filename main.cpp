// EV & NEB: the program's entry. Everything it does is in runprogram().
#include "menu.h"

#include <allegro.h>

int main()
{
    return evneb::runprogram();
}
END_OF_MAIN()
