/*
 * Declares the width calculation that the higher layers end up in.
 */
#pragma once

int textWidth(int length);
