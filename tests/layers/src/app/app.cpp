/*
 * Runs the program: greets, complains about too many arguments without stopping, and returns a
 * sum.
 */
#include "app/app.h"

#include <cstdio>

#include "batch/job.h"
#include "screen/say.h"
#include "supply/fetch.h"

int run(int argc, char**) {
    sayLine("starting");
    if (argc > 9) std::fputs("too many\n", stderr);
    // With argc 1 the job gives 2 + 12 and the fetch 7, so 21.
    return jobWidth(Job{argc}) + fetchedSize();
}
