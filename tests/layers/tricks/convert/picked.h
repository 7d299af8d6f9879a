#pragma once

// Only a higher layer includes this header; its include line names no file.
#define PICKED_JOB "batch/job.h"
#include PICKED_JOB

inline int pickedSize(const Job& job) { return job.size; }
