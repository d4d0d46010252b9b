/*
 * One acceptor thread takes connections from the listening socket and gives each its own worker,
 * which reads the request head, logs the path, waits while replies are held, then sends the canned
 * body and closes. A mutex guards the stop and hold flags, the bodies and the path log, while the
 * three counters are atomics so that waiting callers can poll them without it. Blocking socket
 * waits are cut into 20 ms polls between which the threads look at the stop flag. Construction can
 * fail quietly, so callers check running() before they use the port or a URL.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: an
// ephemeral port, one thread per connection, bounded in connections and in
// time. Each request's path picks a canned body (any bytes); an unknown path
// answers 404 with a short body. While held, requests are read but not
// answered until release. Every wait is bounded, and the destructor ends
// every connection, so a test that fails never hangs on it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ulx::test {

class LoopbackHttpServer
{
public:
    explicit LoopbackHttpServer(int maxConnections = 128) : MaxConnections(maxConnections)
    {
        Listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free port; getsockname below writes the chosen one back
        // into the same structure.
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (Listener < 0 || ::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(Listener, 64) != 0 ||
            ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // Port stays 0 and no thread is started on this path, so running() answers false and
            // the destructor has nothing to join.
            closeListener();
            return;
        }
        Port = ntohs(address.sin_port);
        Acceptor = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackHttpServer()
    {
        {
            // The flags change under the mutex so that a worker between testing its wait condition
            // and going to sleep can't miss the notification.
            std::lock_guard<std::mutex> lock(Mutex);
            Stopping = true;
            Held = false;
        }
        Changed.notify_all();
        // The acceptor is joined first because it alone appends to Workers; after that the vector
        // can be walked without a lock. The listener is closed last, since the acceptor polls it
        // until it ends.
        if (Acceptor.joinable())
            Acceptor.join();
        for (std::thread& worker : Workers)
            worker.join();
        closeListener();
    }

    // The threads capture this, so the object must stay where it was built.
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool running() const { return Port != 0; }
    int port() const { return Port; }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(Port) + path;
    }

    // Replaces an earlier body for the same path. The match is exact and includes a query:
    // "/a?x=1" doesn't find "/a". Workers look the body up after the hold ends, so one set while a
    // request is held is the one it gets.
    void setBody(const std::string& path, const std::string& body)
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Bodies[path] = body;
    }

    // Held requests are read and counted, and answered once released.
    void hold()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Held = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Held = false;
        }
        Changed.notify_all();
    }

    int connectionsAccepted() const { return Accepted.load(); }
    int requestsRead() const { return Read.load(); }
    int repliesSent() const { return Sent.load(); }
    std::vector<std::string> paths() const
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Paths;
    }

    // Waits at most the timeout for the count to reach n.
    bool waitForRequests(int n, int timeoutMs = 5000) const { return waitFor(Read, n, timeoutMs); }
    // Counts run from construction, so n is a total and not the number still to come; 404 answers
    // count too.
    bool waitForReplies(int n, int timeoutMs = 5000) const { return waitFor(Sent, n, timeoutMs); }

    // A port on 127.0.0.1 where nothing listens.
    static int closedPort()
    {
        // The socket is bound but never put into listening, then closed, so that its number can be
        // handed out. The result is 0 if no port could be bound.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        int port = 0;
        if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (s >= 0)
            ::close(s);
        return port;
    }

private:
    static bool waitFor(const std::atomic<int>& counter, int n, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The counter is tested before the clock, so a count already reached succeeds even with a
        // timeout of 0.
        while (counter.load() < n) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    bool stopping()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return Stopping;
    }

    void closeListener()
    {
        if (Listener >= 0)
            ::close(Listener);
        Listener = -1;
    }

    void acceptLoop()
    {
        while (!stopping()) {
            pollfd p{Listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int connection = ::accept(Listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            // Workers never shrinks while the server lives, so the limit covers all connections
            // taken, not those open at once: with 128, the 129th is closed unanswered and not
            // counted.
            if (static_cast<int>(Workers.size()) >= MaxConnections) {
                ::close(connection);
                continue;
            }
            ++Accepted;
            Workers.emplace_back([this, connection] { serve(connection); });
        }
    }

    // Reads up to the end of the request head, at most 64 KiB and 5 s.
    bool readRequest(int connection, std::string& path)
    {
        std::string head;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The whole head is searched each round because the blank line may arrive split over two
        // reads.
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (head.size() > 65536 || std::chrono::steady_clock::now() > end || stopping())
                return false;
            pollfd p{connection, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return false;
            head.append(buffer, static_cast<size_t>(n));
        }
        // The path lies between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6,
        // which gives "/a". The method isn't looked at.
        const size_t start = head.find(' ');
        const size_t stop = start == std::string::npos ? std::string::npos : head.find(' ', start + 1);
        if (stop == std::string::npos)
            return false;
        path = head.substr(start + 1, stop - start - 1);
        return true;
    }

    void sendAll(int connection, const std::string& data)
    {
        size_t done = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (done < data.size() && std::chrono::steady_clock::now() < end && !stopping()) {
            pollfd p{connection, POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            // A send may take only part of the data, so the loop goes on from done. MSG_NOSIGNAL
            // turns a client that has gone away into an error return, where SIGPIPE would by
            // default end the test process.
            const ssize_t n = ::send(connection, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    void serve(int connection)
    {
        std::string path;
        bool answered = false;
        if (readRequest(connection, path)) {
            std::string body;
            bool found = false;
            {
                std::unique_lock<std::mutex> lock(Mutex);
                // Logged before the count goes up and under the same lock, so after
                // waitForRequests(n) succeeds, paths() holds at least n entries.
                Paths.push_back(path);
                ++Read;
                // Bounded: a held request is dropped after 30 s.
                Changed.wait_for(lock, std::chrono::seconds(30), [this] { return !Held || Stopping; });
                const auto it = Bodies.find(path);
                found = it != Bodies.end();
                // Copied under the lock, so the slow send runs without it and setBody may change
                // the map meanwhile.
                body = found ? it->second : std::string("no such path");
            }
            // stopping() takes the same non-recursive mutex, so the block above must have released
            // it by here.
            if (!stopping()) {
                const std::string head = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                         "\r\nContent-Length: " + std::to_string(body.size()) +
                                         "\r\nConnection: close\r\n\r\n";
                sendAll(connection, head + body);
                answered = true;
            }
        }
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
        // Counted once closed: the client then has the whole reply.
        if (answered)
            ++Sent;
    }

    int MaxConnections;
    int Listener = -1;
    int Port = 0;
    std::thread Acceptor;
    std::vector<std::thread> Workers;
    // Mutable so that the const paths() can lock it.
    mutable std::mutex Mutex;
    std::condition_variable Changed;
    bool Stopping = false;
    bool Held = false;
    std::map<std::string, std::string> Bodies;
    std::vector<std::string> Paths;
    std::atomic<int> Accepted{0};
    std::atomic<int> Read{0};
    std::atomic<int> Sent{0};
};

} // namespace ulx::test
