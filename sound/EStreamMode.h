#pragma once
// Whether a source is decoded whole or streamed.

namespace sonavert {

enum EStreamMode {
    ESM_AUTO = 0, // decided by the file's size at its first load
    ESM_STREAM = 1,
    ESM_NO_STREAM = 2
};

} // namespace sonavert
