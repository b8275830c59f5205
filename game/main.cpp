// The tarnhill program.
#include "game/program.h"

int main(int argc, char** argv)
{
    return tarnhill_main(argc, argv);
}
