// HTTP support against a small server of the test's own on 127.0.0.1: ids,
// nothing before the first update, replies of any bytes with their length,
// callback order, cancelling, failures (refused, other schemes), the reply
// limit, callbacks that change the request list, and destruction with
// transfers in flight.

#include "player/CNetworkSupport.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace ulx;
using net::CNetworkSupport;
using test::LoopbackHttpServer;

namespace {

// Drives the HTTP support against local servers and checks which callbacks arrive, in which frame
// and with what bytes. A request is only noted at first; transfers move on when update() is
// called, so the fixture's two waiting loops call it until enough callbacks were recorded or
// enough requests were read, and give up after a time limit. Holding the server's replies and
// releasing them together lets a test decide which transfers end in the same frame. The callback
// records its calls in order and can run a step that changes the request list.
struct Finished
{
    s32 id;
    // Kept apart from the data, since a null pointer and an empty reply would both leave an empty
    // string.
    bool null;
    std::string data;
};

// Notes every finished request; an optional step runs inside the callback.
class RecordingCallback : public net::INetworkRequestCallback
{
public:
    void onRequestFinished(s32 id, const char* data, s32 length) override
    {
        // The explicit length carries zero bytes inside a reply along; without it the copy would
        // stop at the first one. The call is recorded before the optional step runs, so that step
        // finds it in the list.
        calls.push_back({id, data == nullptr, data ? std::string(data, static_cast<size_t>(length)) : std::string()});
        // The two go together in both directions: no data means length 0, and length 0 means a
        // null pointer.
        EXPECT_EQ(data == nullptr, length == 0);
        if (onFinished)
            onFinished(id);
    }
    std::vector<Finished> calls;
    std::function<void(s32)> onFinished;
};

class NetworkSupport : public ::testing::Test
{
protected:
    NetworkSupport()
    {
        // The test talks to its own server only, never through a proxy.
        setenv("no_proxy", "127.0.0.1", 1);
        // Both spellings are set, as programs differ in the one they read; the 1 replaces a value
        // already present.
        setenv("NO_PROXY", "127.0.0.1", 1);
    }
    // Runs before the callback and the server are destroyed, so transfers still open end while
    // both exist. Deleting null does nothing, so a test may destroy the object itself if it clears
    // the pointer.
    ~NetworkSupport() override { delete support; }

    // Updates, one per frame, until the callback has seen n calls; false if
    // that takes more than 5 s.
    bool updateUntil(size_t n, RecordingCallback& callback)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // One update can deliver several callbacks, so more than n may have been recorded on
        // return. Tests that need an exact number check it themselves.
        while (callback.calls.size() < n) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            support->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Updates until the server has read n requests.
    bool updateUntilRead(int n)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Requests go out during update(), so merely waiting for the server here would never end
        // well.
        while (server.requestsRead() < n) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            support->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    LoopbackHttpServer server;
    CNetworkSupport* support = new CNetworkSupport();
    RecordingCallback callback;
};

TEST_F(NetworkSupport, IdsCountUpAndAreNeverReused)
{
    ASSERT_TRUE(server.running());
    server.setBody("/a", "x");
    EXPECT_EQ(support->request(server.url("/a").c_str(), &callback), 1);
    EXPECT_EQ(support->request(server.url("/a").c_str(), &callback), 2);
    EXPECT_EQ(support->request(server.url("/a").c_str(), &callback), 3);
    support->cancelRequest(3);
    // The cancelled 3 is not handed out again.
    EXPECT_EQ(support->request(server.url("/a").c_str(), &callback), 4);
    // Requests 1, 2 and 4 are left to finish.
    ASSERT_TRUE(updateUntil(3, callback));
    EXPECT_EQ(support->request(server.url("/a").c_str(), &callback), 5);
    // Request 5 is still in the list, as no update has run since it was made.
    EXPECT_EQ(support->connectionCount(), 1);
}

TEST_F(NetworkSupport, NothingIsTransferredBeforeTheFirstUpdate)
{
    server.setBody("/page", "hello");
    support->request(server.url("/page").c_str(), &callback);
    // Leaves time for a connection to show up if one were opened without an update.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.connectionsAccepted(), 0);
    ASSERT_TRUE(updateUntil(1, callback));
    EXPECT_EQ(callback.calls[0].data, "hello");
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/page"});
    EXPECT_EQ(support->connectionCount(), 0) << "a finished request leaves the list";
}

TEST_F(NetworkSupport, RepliesArriveWithEveryByteAndTheirLength)
{
    struct Case
    {
        const char* name;
        // A string with its own length, because a body may hold zero bytes; taken from a plain
        // literal, the first case would end after "a".
        std::string body;
    } cases[] = {
        {"zero bytes inside", std::string("a\0b\0\0c\0", 7)},
        {"only zero bytes", std::string(5, '\0')},
        {"all byte values", [] {
             std::string s;
             for (s32 i = 0; i < 256; ++i)
                 s += static_cast<char>(i);
             return s;
         }()},
        {"several megabytes", std::string(3 * 1024 * 1024 + 17, 'q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // updateUntil() counts all recorded calls, so those of the case before must go first.
        callback.calls.clear();
        server.setBody("/bytes", c.body);
        const s32 id = support->request(server.url("/bytes").c_str(), &callback);
        ASSERT_TRUE(updateUntil(1, callback));
        EXPECT_EQ(callback.calls[0].id, id);
        EXPECT_EQ(callback.calls[0].data.size(), c.body.size());
        // Compared as a truth value so that a mismatch does not print megabytes of text.
        EXPECT_TRUE(callback.calls[0].data == c.body);
    }

    // An empty reply and an error page: the body as it came, status unread.
    callback.calls.clear();
    server.setBody("/empty", "");
    const s32 empty = support->request(server.url("/empty").c_str(), &callback);
    support->request(server.url("/missing").c_str(), &callback);
    ASSERT_TRUE(updateUntil(2, callback));
    // They may end in different frames, in either order.
    const bool emptyFirst = callback.calls[0].id == empty;
    EXPECT_TRUE(callback.calls[emptyFirst ? 0 : 1].null);
    EXPECT_EQ(callback.calls[emptyFirst ? 1 : 0].data, "no such path");
}

TEST_F(NetworkSupport, RequestsFinishingInOneFrameCallBackInRequestOrder)
{
    // No reply can leave the server until all three requests have arrived.
    server.hold();
    for (const char* path : {"/1", "/2", "/3"})
        server.setBody(path, path);
    const s32 first = support->request(server.url("/1").c_str(), &callback);
    const s32 second = support->request(server.url("/2").c_str(), &callback);
    const s32 third = support->request(server.url("/3").c_str(), &callback);
    ASSERT_TRUE(updateUntilRead(3));
    EXPECT_TRUE(callback.calls.empty());
    server.release();
    // Waits without calling update(), so the finished transfers pile up for the single frame that
    // follows.
    ASSERT_TRUE(server.waitForReplies(3));
    // Every reply is complete before this frame.
    support->update();
    ASSERT_EQ(callback.calls.size(), 3u);
    EXPECT_EQ(callback.calls[0].id, first);
    EXPECT_EQ(callback.calls[1].id, second);
    EXPECT_EQ(callback.calls[2].id, third);
    EXPECT_EQ(callback.calls[1].data, "/2");
}

TEST_F(NetworkSupport, ACancelledRequestNeverCallsBack)
{
    server.hold();
    server.setBody("/x", "x");
    const s32 kept = support->request(server.url("/x").c_str(), &callback);
    const s32 early = support->request(server.url("/x").c_str(), &callback);
    const s32 finished = support->request(server.url("/x").c_str(), &callback);
    ASSERT_TRUE(updateUntilRead(3));
    // Cancelled while its reply is still held back, in the middle of the transfer.
    support->cancelRequest(early);
    server.release();
    ASSERT_TRUE(server.waitForReplies(3));
    // Its transfer has ended too, but the update has not seen it yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    support->cancelRequest(finished);
    // An id that was not given out is ignored.
    support->cancelRequest(12345);
    ASSERT_TRUE(updateUntil(1, callback));
    // More frames give a cancelled request the chance to call back by mistake.
    for (s32 i = 0; i < 20; ++i)
        support->update();
    ASSERT_EQ(callback.calls.size(), 1u);
    EXPECT_EQ(callback.calls[0].id, kept);
}

TEST_F(NetworkSupport, FailuresAndOtherSchemesEndWithAnEmptyReply)
{
    const std::string file = (test::scratchFolder() / "local.txt").string();
    // The temporary stream closes at the end of this statement, so the file is complete and a file
    // URL would have something to deliver.
    std::ofstream(file) << "a local file";
    const std::string port = std::to_string(server.port());
    const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/";
    // Several addresses carry the port of the running server, so an attempt to connect would show
    // in its count of connections.
    const std::vector<std::string> urls = {
        refused,
        "https://127.0.0.1:" + port + "/",
        "file://" + file,
        "ftp://127.0.0.1:" + port + "/",
        "dict://127.0.0.1:" + port + "/word",
        "telnet://127.0.0.1:" + port + "/",
        "gopher://127.0.0.1:" + port + "/",
        "not a url at all",
        "",
    };
    for (const std::string& url : urls)
        support->request(url.c_str(), &callback);
    // A null address is accepted and ends like the others, which is why one more call is awaited
    // than there are entries.
    support->request(nullptr, &callback);
    ASSERT_TRUE(updateUntil(urls.size() + 1, callback));
    for (const Finished& f : callback.calls) {
        SCOPED_TRACE(f.id);
        EXPECT_TRUE(f.null);
    }
    EXPECT_EQ(server.connectionsAccepted(), 0) << "no other scheme reaches the server";
}

TEST_F(NetworkSupport, AReplyBeyondTheLimitIsCutThere)
{
    EXPECT_EQ(support->replyLimit(), 104857600u);
    support->setReplyLimit(0xFFFFFFFFu);
    EXPECT_EQ(support->replyLimit(), 0x7FFFFFFFu) << "its length reaches scripts as an int";

    std::string body;
    // The running alphabet makes a shifted or misplaced piece differ from the expected text, which
    // a single repeated letter would not.
    for (s32 i = 0; i < 300000; ++i)
        body += static_cast<char>('a' + i % 26);
    server.setBody("/long", body);
    server.setBody("/exact", body.substr(0, 1000));
    struct Case
    {
        u32 limit;
        const char* path;
        // The smaller of limit and body size. The 1000 bytes of /exact fit a limit of 1000 whole,
        // a limit of 0 leaves nothing, and 299999 drops just the last byte of /long.
        size_t expected;
    } cases[] = {{1000, "/long", 1000}, {1000, "/exact", 1000}, {0, "/exact", 0}, {299999, "/long", 299999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.path << " " << c.limit);
        callback.calls.clear();
        support->setReplyLimit(c.limit);
        support->request(server.url(c.path).c_str(), &callback);
        ASSERT_TRUE(updateUntil(1, callback));
        EXPECT_EQ(callback.calls[0].data.size(), c.expected);
        EXPECT_TRUE(callback.calls[0].data == body.substr(0, c.expected));
    }
}

TEST_F(NetworkSupport, CallbacksMayCancelAndStartRequests)
{
    // In order: one that keeps running (its server holds it), then three
    // that finish in the same frame. Their callbacks cancel their own
    // request, cancel the earlier running one, and start a new one.
    LoopbackHttpServer slow;
    // Stays held for the whole test, so the first request cannot end by itself.
    slow.hold();
    server.setBody("/x", "x");
    server.hold();
    const s32 running = support->request(slow.url("/x").c_str(), &callback);
    const s32 own = support->request(server.url("/x").c_str(), &callback);
    const s32 earlierCanceller = support->request(server.url("/x").c_str(), &callback);
    const s32 starter = support->request(server.url("/x").c_str(), &callback);
    ASSERT_TRUE(updateUntilRead(3));
    // Makes sure the held transfer is really under way when it is cancelled, and not merely
    // waiting in the list.
    ASSERT_TRUE(slow.waitForRequests(1));
    s32 started = 0;
    callback.onFinished = [&](s32 id) {
        if (id == own)
            support->cancelRequest(own);
        // Removes a request that comes before the one being reported. The walk over the list must
        // then neither skip nor repeat those that follow.
        if (id == earlierCanceller)
            support->cancelRequest(running);
        // Adds to the list while it is being walked; the new request is not finished in this same
        // frame.
        if (id == starter)
            started = support->request(server.url("/x").c_str(), &callback);
    };
    server.release();
    ASSERT_TRUE(server.waitForReplies(3));
    support->update();
    EXPECT_EQ(support->connectionCount(), 1) << "only the new one is left";
    ASSERT_TRUE(updateUntil(4, callback));
    std::vector<s32> ids;
    for (const Finished& f : callback.calls)
        ids.push_back(f.id);
    // The cancelled running request is missing, while the one that cancelled itself is there once,
    // as its callback had already begun.
    EXPECT_EQ(ids, (std::vector<s32>{own, earlierCanceller, starter, started}));
    EXPECT_EQ(support->connectionCount(), 0);
}

TEST_F(NetworkSupport, ARetryFromTheCallbackWaitsForTheNextFrame)
{
    // A script that asks again on every failure must not hold one frame.
    s32 retries = 0;
    callback.onFinished = [&](s32) {
        // The bound ends the retries even if they were all handled in one frame, so that mistake
        // shows as a wrong count and not as a hang.
        if (++retries < 1000)
            support->request("https://127.0.0.1/", &callback);
    };
    support->request("https://127.0.0.1/", &callback);
    support->update();
    // The request made inside the callback is left for the next update, so one frame reports one
    // failure.
    EXPECT_EQ(callback.calls.size(), 1u);
    support->update();
    EXPECT_EQ(callback.calls.size(), 2u);
}

TEST_F(NetworkSupport, DestructionWithTransfersInFlightCallsNothingBack)
{
    server.hold();
    server.setBody("/x", "x");
    for (s32 i = 0; i < 3; ++i)
        support->request(server.url("/x").c_str(), &callback);
    ASSERT_TRUE(updateUntilRead(3));
    delete support;
    // The fixture's destructor deletes this pointer again, so it must be null by then.
    support = nullptr;
    EXPECT_TRUE(callback.calls.empty());
    server.release();

    // Support objects come and go, each with its own library set-up.
    for (s32 i = 0; i < 3; ++i) {
        // Destroyed at the end of the pass with a request that no update has started, which must
        // end without a callback too.
        CNetworkSupport another;
        another.request(server.url("/x").c_str(), &callback);
    }
    EXPECT_TRUE(callback.calls.empty());
}

} // namespace
