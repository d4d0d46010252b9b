#pragma once
// The absolute form of a file name as the scene writer stores file
// references: made lexically from the current folder; the name itself when
// no absolute form can be made (an empty name, or one too long).

#include "foundation/core/ulxString.h"

ulx::core::stringc kestoAbsoluteFileName(const char* name);
