#pragma once
// The icon resource "MAINICON" the programs compile in: the bytes of
// apps/qbxplay.ico, which the player sets as its window icon.

#include "foundation/core/ulxTypes.h"

#include <cstddef>

extern const ulx::u8 mainIconFile[];
extern const size_t mainIconFileSize;
