// tq_race_server: the test race server as a program of its own, for tests
// that start game processes against it. Prints its port on standard output.
#include "race_server.h"

#include <cstdio>

int main()
{
    race_server::test_race_server server;
    if (!server.open(0))
        return 1;
    printf("%d\n", server.port());
    return 0;
}
