#pragma once
// Sample formats of PCM data. Any value other than ESF_U8 counts as 16-bit.

namespace sonavert {

enum ESampleFormat {
    ESF_U8 = 0, // 8-bit unsigned
    ESF_S16 = 1 // 16-bit signed
};

} // namespace sonavert
