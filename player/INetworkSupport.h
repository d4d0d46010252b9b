#pragma once
// HTTP GET requests for scripts: started at once, advanced by the player
// once per frame, each finished one reported to its callback.

#include "foundation/core/IReferenceCounted.h"

namespace ulx::net {

// Told once a request has ended. Not counted.
class INetworkRequestCallback
{
public:
    virtual ~INetworkRequestCallback() = default;
    // The received bytes, or null and 0 when nothing came.
    virtual void onRequestFinished(s32 id, const char* data, s32 length) = 0;
};

class INetworkSupport : public virtual IReferenceCounted
{
public:
    // The new request's id; nothing is transferred before the next update.
    // The callback is not counted.
    virtual s32 request(const char* url, INetworkRequestCallback* callback) = 0;
    virtual void cancelRequest(s32 id) = 0;
    // Advances every transfer; finished ones call their callbacks from here.
    virtual void update() = 0;
};

} // namespace ulx::net
