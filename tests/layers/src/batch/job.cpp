/*
 * Hands the job's size to the conversion, which works out the width.
 */
#include "batch/job.h"

#include "convert/convert.h"

int jobWidth(const Job& job) { return convertedWidth(job.size); }
