#include "app/app.h"

#include "batch/job.h"
#include "screen/say.h"
#include "supply/fetch.h"

int run(int argc, char**) {
    sayLine("starting");
    return jobWidth(Job{argc}) + fetchedSize();
}
