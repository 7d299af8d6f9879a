/*
 * Declares the program's entry, which takes the command line and returns a number.
 */
#pragma once

int run(int argc, char** argv);
