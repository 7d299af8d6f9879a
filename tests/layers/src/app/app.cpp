#include "app/app.h"

#include "batch/job.h"

int run(int argc, char**) { return jobWidth(Job{argc}); }
