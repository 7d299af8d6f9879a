/*
 * Declares the run's width, which depends on no argument.
 */
#pragma once

int runWidth();
