/*
 * Declares the conversion's width for a given size.
 */
#pragma once

int convertedWidth(int size);
