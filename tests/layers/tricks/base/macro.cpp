// Includes the job's header through a macro, so the include line does not name it.
#define JOB_HEADER "batch/job.h"
#include JOB_HEADER

int macroSize(const Job& job) { return job.size; }
