#include "batch/job.h"

#include "base/text.h"

int jobWidth(const Job& job) { return textWidth(job.size); }
