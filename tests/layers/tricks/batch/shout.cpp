/*
 * Writes a fixed line to standard error through the C++ stream.
 */
#include <iostream>

void shout() { std::cerr << "no\n"; }
