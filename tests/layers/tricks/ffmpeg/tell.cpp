/*
 * Prints a number on its own line to standard output with printf.
 */
#include <cstdio>

void tell(int n) { std::printf("%d\n", n); }
