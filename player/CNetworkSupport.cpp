#include "player/CNetworkSupport.h"

#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>

namespace ulx::net {

static_assert(CNetworkSupport::defaultReplyLimit == CKestoDeserializer::maxStringLength,
              "a reply is bounded like any other string the player reads");

namespace {

// Scripts name the URLs: no local files, no mail or directory servers, no
// TLS (the player speaks none), not even through a redirect.
const char allowedProtocols[] = "http";

} // namespace

CNetworkSupport::CCurlNetworkConnection::CCurlNetworkConnection(s32 id, const char* url,
                                                                INetworkRequestCallback* callback, u32 replyLimit)
    : Id(id), Callback(callback), ReplyLimit(replyLimit)
{
    CURL* easy = curl_easy_init();
    CURLM* multi = easy ? curl_multi_init() : nullptr;
    Easy = easy;
    Multi = multi;
    const bool ready = multi && curl_easy_setopt(easy, CURLOPT_URL, url ? url : "") == CURLE_OK &&
                       curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CCurlNetworkConnection::writeReply) == CURLE_OK &&
                       curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK &&
                       curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, allowedProtocols) == CURLE_OK &&
                       curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols) == CURLE_OK &&
                       curl_multi_add_handle(multi, easy) == CURLM_OK;
    if (!ready) {
        // Ends at the next update like a transfer that failed: no bytes.
        os::logMessage("An HTTP request could not be prepared", ELL_WARNING);
        cleanUp();
        Done = true;
    }
}

CNetworkSupport::CCurlNetworkConnection::~CCurlNetworkConnection() { cleanUp(); }

void CNetworkSupport::CCurlNetworkConnection::cleanUp()
{
    CURL* easy = static_cast<CURL*>(Easy);
    CURLM* multi = static_cast<CURLM*>(Multi);
    if (multi && easy)
        curl_multi_remove_handle(multi, easy);
    if (multi)
        curl_multi_cleanup(multi);
    if (easy)
        curl_easy_cleanup(easy);
    Easy = nullptr;
    Multi = nullptr;
}

size_t CNetworkSupport::CCurlNetworkConnection::writeReply(char* data, size_t size, size_t count, void* connection)
{
    auto* self = static_cast<CCurlNetworkConnection*>(connection);
    // The library hands out single bytes as items; the product stays small.
    const size_t n = size * count;
    const size_t room = self->ReplyLimit - std::min<size_t>(self->Reply.size(), self->ReplyLimit);
    const size_t taken = std::min(n, room);
    self->Reply.append(data, taken);
    if (taken < n) {
        // Any answer other than n stops the transfer.
        self->Cut = true;
        return 0;
    }
    return n;
}

void CNetworkSupport::CCurlNetworkConnection::perform()
{
    CURLM* multi = static_cast<CURLM*>(Multi);
    if (!multi)
        return;
    int running = 0;
    CURLMcode code;
    do {
        code = curl_multi_perform(multi, &running);
    } while (code == CURLM_CALL_MULTI_PERFORM);
    if (running > 0)
        return;
    Result = static_cast<s32>(code);
    Done = true;
    cleanUp();
}

CNetworkSupport::CNetworkSupport()
{
    GlobalInit = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (!GlobalInit)
        os::logMessage("The HTTP library could not be initialised", ELL_ERROR);
}

CNetworkSupport::~CNetworkSupport()
{
    for (u32 i = 0; i < Connections.size(); ++i)
        Connections[i]->releaseReference();
    Connections.clearAll();
    if (GlobalInit)
        curl_global_cleanup();
}

void CNetworkSupport::setReplyLimit(u32 bytes)
{
    ReplyLimit = std::min<u32>(bytes, static_cast<u32>(std::numeric_limits<s32>::max()));
}

s32 CNetworkSupport::request(const char* url, INetworkRequestCallback* callback)
{
    const s32 id = ++LastRequestId;
    auto* connection = new CCurlNetworkConnection(id, url, callback, ReplyLimit);
    // Not stepped before the next update, also when made inside a callback
    // of this one: a script that asks again on every failure must not keep
    // one frame busy for ever.
    connection->LastUpdate = UpdateSerial;
    Connections.append(connection);
    return id;
}

void CNetworkSupport::cancelRequest(s32 id)
{
    for (u32 i = 0; i < Connections.size(); ++i) {
        if (Connections[i]->id() != id)
            continue;
        CCurlNetworkConnection* connection = Connections[i];
        Connections.removeAt(i);
        connection->releaseReference();
        return;
    }
}

void CNetworkSupport::update()
{
    ++UpdateSerial;
    u32 i = 0;
    while (i < Connections.size()) {
        CCurlNetworkConnection* connection = Connections[i];
        if (connection->LastUpdate == UpdateSerial) {
            ++i;
            continue;
        }
        connection->LastUpdate = UpdateSerial;
        connection->perform();
        if (!connection->isDone()) {
            ++i;
            continue;
        }
        // Out of the list before the callback: a script behind it may cancel
        // this request or others, or start new ones.
        Connections.removeAt(i);
        if (INetworkRequestCallback* callback = connection->callback()) {
            const std::string& reply = connection->reply();
            callback->onRequestFinished(connection->id(), reply.empty() ? nullptr : reply.data(),
                                        static_cast<s32>(reply.size()));
        }
        connection->releaseReference();
        // The list may look different now; those already stepped are skipped.
        i = 0;
    }
}

} // namespace ulx::net
