#include "foundation/io/CXMLReaderImpl.h"

#include "foundation/io/CUlxXMLFileReadCallBack.h"

namespace ulx::io {

template class CXMLReaderImpl<wchar, IReferenceCounted>;
template class CXMLReaderImpl<char, IReferenceCounted>;

// The file is read completely while the reader is made, and released then.
IXMLReader* makeXMLReader(IReadFile* file)
{
    if (!file)
        return nullptr;
    return new CXMLReaderImpl<wchar, IReferenceCounted>(new CUlxXMLFileReadCallBack(file), true);
}

IXMLCharReader* makeCharXMLReader(IReadFile* file)
{
    if (!file)
        return nullptr;
    return new CXMLReaderImpl<char, IReferenceCounted>(new CUlxXMLFileReadCallBack(file), true);
}

} // namespace ulx::io
