#pragma once
// Given every block a software engine mixes, on the thread that mixes it.

namespace sonavert {

class IMixedDataReceiver
{
public:
    virtual ~IMixedDataReceiver() = default;

    // 16-bit stereo frames; the data is valid for the call only.
    virtual void receiveMixedData(const void* data, int byteCount, int sampleRate) = 0;
};

} // namespace sonavert
