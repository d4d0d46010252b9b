#pragma once
// The entries of one folder, as listed when the list was made.

#include "sound/IRefCounted.h"

namespace sv_internal::io {

class IFileList : public virtual sonavert::IRefCounted
{
public:
    virtual int getCount() = 0;

    // Texts owned by the list; null (or false) for indexes outside
    // 0 to count - 1.
    virtual const char* getName(int index) = 0;
    virtual const char* getFullPath(int index) = 0;
    virtual bool isFolder(int index) = 0;
};

} // namespace sv_internal::io
