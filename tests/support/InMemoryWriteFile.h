#pragma once
// The in-memory write file lives in the document kit that tests and tools
// share.
#include "tools/kestodoc/InMemoryWriteFile.h"
