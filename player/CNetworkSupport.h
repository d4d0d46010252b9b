#pragma once
// HTTP GET requests over libcurl. Each request is one transfer with an easy
// handle and a multi handle of its own; update gives every transfer one
// perform step, and a transfer that has ended (done, failed, or stopped at
// the reply limit) hands its id and the bytes received to its callback.
// Only plain http is spoken, also after redirects. Main thread only; the
// library may resolve host names on threads of its own.

#include "foundation/core/ulxArray.h"
#include "player/INetworkSupport.h"

#include <string>

namespace ulx::net {

class CNetworkSupport : public INetworkSupport
{
public:
    // One transfer. Its support object's list holds its only reference.
    class CCurlNetworkConnection : public virtual IReferenceCounted
    {
    public:
        CCurlNetworkConnection(s32 id, const char* url, INetworkRequestCallback* callback, u32 replyLimit);
        ~CCurlNetworkConnection() override;

        CCurlNetworkConnection(const CCurlNetworkConnection&) = delete;
        CCurlNetworkConnection& operator=(const CCurlNetworkConnection&) = delete;

        // One step of the transfer; nothing once it has ended.
        void perform();

        s32 id() const { return Id; }
        bool isDone() const { return Done; }
        // The library's last multi-perform code when it ended.
        s32 result() const { return Result; }
        // The bytes so far, with a zero after them.
        const std::string& reply() const { return Reply; }
        INetworkRequestCallback* callback() const { return Callback; }
        // Whether the transfer was stopped at the reply limit.
        bool wasCut() const { return Cut; }

    private:
        friend class CNetworkSupport;
        static size_t writeReply(char* data, size_t size, size_t count, void* connection);
        void cleanUp();

        s32 Id;
        bool Done = false;
        s32 Result = 0;
        void* Easy = nullptr;
        void* Multi = nullptr;
        // Grows geometrically: replies can be large, and appending a chunk at
        // a time to an exactly sized string would copy it over and over.
        std::string Reply;
        INetworkRequestCallback* Callback;
        u32 ReplyLimit;
        bool Cut = false;
        // The support object's update that last stepped it.
        u32 LastUpdate = 0;
    };

    // The library's global initialisation (everything) for this object; its
    // destructor does the matching clean-up.
    CNetworkSupport();
    // Ends every transfer without calling back.
    ~CNetworkSupport() override;

    CNetworkSupport(const CNetworkSupport&) = delete;
    CNetworkSupport& operator=(const CNetworkSupport&) = delete;

    s32 request(const char* url, INetworkRequestCallback* callback) override;
    // Drops the transfer without calling back; an unknown id does nothing.
    void cancelRequest(s32 id) override;
    void update() override;

    // The most bytes a reply keeps: a longer transfer is stopped there and
    // ends as a failed one, with the bytes up to the limit. It starts at the
    // scene stream's own string limit (100 MiB) and is at most the largest
    // int, since the length reaches scripts as one. Applies to requests made
    // after the change.
    static constexpr u32 defaultReplyLimit = 104857600u;
    void setReplyLimit(u32 bytes);
    u32 replyLimit() const { return ReplyLimit; }

    s32 connectionCount() const { return static_cast<s32>(Connections.size()); }

private:
    s32 LastRequestId = 0;
    core::array<CCurlNetworkConnection*> Connections;
    u32 ReplyLimit = defaultReplyLimit;
    bool GlobalInit = false;
    // Which update last stepped each connection, so that a callback changing
    // the list neither skips nor repeats a step.
    u32 UpdateSerial = 0;
};

} // namespace ulx::net
