#pragma once
// The document builder lives in the document kit that tests and tools share.
#include "tools/kestodoc/KestoDocumentBuilder.h"
