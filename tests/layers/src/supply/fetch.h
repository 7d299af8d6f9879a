/*
 * Declares the fetched size, which takes nothing from the caller.
 */
#pragma once

int fetchedSize();
