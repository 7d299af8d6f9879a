#pragma once

// Declared here, defined and instantiated in batch/ (width_of.cpp).
template <class T>
int widthOf(const T& value);
