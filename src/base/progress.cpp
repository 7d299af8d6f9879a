/*
 * Yields current over total as a fraction, with a negative total also counted as unknown.
 */
#include "base/progress.h"

double Progress::ratio() const {
    if (total.count() <= 0) return -1;
    const double r = static_cast<double>(current.count()) / static_cast<double>(total.count());
    if (r < 0) return 0;
    if (r > 1) return 1;
    return r;
}
