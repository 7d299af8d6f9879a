/*
 * Reads a job's size through a header included in angle brackets, not quotes.
 */
#include <batch/job.h>

int angleSize(const Job& job) { return job.size; }
