/*
 * Declares the file width that the run and the fetch build on.
 */
#pragma once

int fileWidth();
