#pragma once
// Stand-in for the C runtime's directory functions (current directory, full
// path, make directory, directory search). Names follow the same rules as
// platform/files/ulxWideFiles.h: '\' is a separator and lookup ignores case.

#include "platform/files/ulxWideFiles.h"

namespace ulx {
namespace os {

} // namespace os
} // namespace ulx
