#include "foundation/io/CXMLReaderImpl.h"

namespace ulx::io {

template class CXMLReaderImpl<wchar, IReferenceCounted>;
template class CXMLReaderImpl<char, IReferenceCounted>;

} // namespace ulx::io
