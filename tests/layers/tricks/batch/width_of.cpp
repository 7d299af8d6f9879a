/*
 * Defines the template that base/widths.h declares, by way of a job's width.
 */
#include "base/widths.h"
#include "batch/job.h"

template <class T>
int widthOf(const T& value) {
    return jobWidth(Job{static_cast<int>(value)});
}

// Nothing here uses widthOf<int>, so without this line it would not be emitted and threeWide could
// not link.
template int widthOf<int>(const int&);
