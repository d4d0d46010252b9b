// The per-frame cost of the HTTP support's update with 50 transfers in
// flight (each on a multi handle of its own), against one shared multi
// handle driving 50 transfers with libcurl directly. The server on
// 127.0.0.1 reads every request and holds its reply, so the transfers stay
// open while they are measured.

#include "player/CNetworkSupport.h"
#include "tests/support/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace ulx;

namespace {

// Measures one update step while 50 HTTP requests wait for replies that the server holds back.
// Both benchmarks take the same path: hold the server, queue the transfers, step them through
// waitUntil until the server has read all 50 requests, and only then enter the timed loop.
// Connecting and sending thus stay out of the figures. If the requests do not all arrive in time,
// the benchmark is reported as skipped.
constexpr int transfers = 50;

// Calls done about once a millisecond and gives up after ten seconds. In both callers done also
// steps the transfers, so it is more than a test.
bool waitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Returning the full byte count tells libcurl the data was taken; a smaller number would abort the
// transfer.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_UpdateWith50InFlight_ulx(benchmark::State& state)
{
    test::LoopbackHttpServer server;
    // Set before the first request, so that no early reply can finish a transfer.
    server.hold();
    net::CNetworkSupport support;
    for (int i = 0; i < transfers; ++i)
        support.request(server.url("/held").c_str(), nullptr);
    if (!waitUntil([&] {
            support.update();
            return server.requestsRead() == transfers;
        })) {
        state.SkipWithError("the server did not see every request");
        return;
    }
    for (auto _ : state)
        support.update();
    state.counters["in flight"] = support.connectionCount();
}
BENCHMARK(BM_UpdateWith50InFlight_ulx)->Unit(benchmark::kMicrosecond);

void BM_UpdateWith50InFlight_curl(benchmark::State& state)
{
    test::LoopbackHttpServer server;
    server.hold();
    curl_global_init(CURL_GLOBAL_ALL);
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> easies;
    const std::string url = server.url("/held");
    for (int i = 0; i < transfers; ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
        curl_multi_add_handle(multi, easy);
        easies.push_back(easy);
    }
    int running = 0;
    if (!waitUntil([&] {
            curl_multi_perform(multi, &running);
            return server.requestsRead() == transfers;
        })) {
        state.SkipWithError("the server did not see every request");
    } else {
        for (auto _ : state)
            curl_multi_perform(multi, &running);
        state.counters["in flight"] = running;
    }
    for (CURL* easy : easies) {
        // libcurl wants each easy handle removed before its cleanup, and the multi handle cleaned
        // up after them. The skipped case comes through here too.
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    curl_global_cleanup();
}
BENCHMARK(BM_UpdateWith50InFlight_curl)->Unit(benchmark::kMicrosecond);

} // namespace
