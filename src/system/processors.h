// How many logical processors this process may run on.
#pragma once

// The processors in the process's affinity mask (on Windows across every
// processor group it may use); at least 1.
int availableProcessors();
