/*
 * Reaches the app's header by a path that leads through base, then calls run with no arguments.
 */
#include "base/../app/app.h"

int dotdotRun() { return run(0, nullptr); }
