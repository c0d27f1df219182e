// The embedded HTTP server over real sockets on loopback: answers now, later and late; what is
// refused from a request's head before its body is read; the limits per connection and per
// address; and that slow, idle or streaming clients never hold up a client from elsewhere.
// Figures that depend on the machine are printed; the checks are only for faults no load can
// cause (a request never answered, or answered only once the other clients have gone).
#include "remote/http/HttpServer.h"

#include "support/HttpClient.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// `extra` is spliced in before the last header, so it must be empty or whole header lines, each
// with its own \r\n. "Connection: close" asks the server to end the connection with its answer, so
// a client can read until the close instead of waiting for an idle time to pass.
std::string Get(const std::string& path, const std::string& extra = {})
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Connection: close\r\n\r\n";
}

// Cut down to whole milliseconds, not rounded: 1.9 ms gives 1. It is a long to match the %ld of
// the printed figures.
long Milliseconds(Clock::duration duration) { return long(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()); }

// The iterator leaves out "." and "..". Listing /proc/self/fd opens a descriptor of its own that
// is counted too, so a single count is off by that much; the tests only compare two counts, where
// it cancels out.
int EntriesIn(const char* folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}
// Linux keeps one entry per thread under /proc/self/task. The server runs inside the test's
// process, so its threads are in this count, along with the test's own.
int ThreadsOfThisProcess() { return EntriesIn("/proc/self/task"); }
// Counts the descriptors of the server and of the test's clients alike, since both live in this
// process. Clients must have closed theirs before two counts can be compared.
int DescriptorsOfThisProcess() { return EntriesIn("/proc/self/fd"); }

// Polls `done` until it holds or `limit` has passed.
template <typename Done>
bool Within(std::chrono::milliseconds limit, Done done)
{
    // `done` is tried before the clock is looked at, so a condition that already holds succeeds
    // whatever the limit. It is called again every 5 ms or so and must bear repeating; the limit
    // is only checked between calls, so a slow `done` can overrun it.
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Runs one server per test, whose handlers park what they are given in `held` and `streams`. The
// test then plays the part of the slow worker, answering, sending or refusing from its own thread.
class HttpServerTest : public TempFolderTest {
protected:
    // The server goes first, while everything its handlers use is still there. Members are
    // destroyed in reverse order, so without the reset `streams`, `held` and `mutex` would be gone
    // before the server whose handlers write to them.
    void TearDown() override
    {
        server.reset();
        TempFolderTest::TearDown();
    }

    // The settings every test starts from; a test changes its copy before passing it to Start. No
    // port is set here, so tests ask server->Port() for the one to connect to.
    HttpServer::Settings Settings()
    {
        HttpServer::Settings settings;
        settings.host = "127.0.0.1";
        settings.gate.tokenFile = (dir / "token").string();
        // A header that marks answers as made with these settings. The tests look for it on
        // refusals, late answers and streams too, not just on what handlers send.
        settings.headers = {{"X-Test", "yes"}};
        settings.lateReply = HttpResponse::Text(503, "busy\n");
        // Short, so that the case of a late answer costs little time, and read back through
        // Settings() by the checks, so they follow when this figure changes.
        settings.limits.replyWait = 300ms;
        return settings;
    }

    // Calling it again replaces the running server: emplace destroys the old one before building
    // the new one, which lets one test go through several settings. The handlers are registered
    // before the server is started.
    void Start(HttpServer::Settings settings)
    {
        server.emplace(std::move(settings));
        server->Handle("GET", "/now", [](const HttpRequest&, HttpReply reply) { reply.Send(HttpResponse::Text(200, "now\n")); });
        server->Handle("GET", "/api/now", [](const HttpRequest&, HttpReply reply) { reply.Send(HttpResponse::Text(200, "now\n")); });
        server->Handle("POST", "/echo", [](const HttpRequest& request, HttpReply reply) {
            reply.Send(HttpResponse::Text(200, "got " + std::to_string(request.body.size()) + " bytes from " + request.peer));
        });
        // Returns without answering and keeps a copy of the reply, so the request stays open until
        // the test answers it or the server gives up on it. The lock is needed because the handler
        // need not run on the test's thread.
        server->Handle("GET", "/later", [this](const HttpRequest&, HttpReply reply) {
            const std::lock_guard lock(mutex);
            held.push_back(reply);
        });
        // The reply goes out of scope here with no answer sent and no copy kept; the client is
        // expected to get a 500 rather than wait.
        server->Handle("GET", "/dropped", [](const HttpRequest&, HttpReply) {});
        server->Stream("/events", "application/x-ndjson", [this](const HttpRequest&, HttpStream stream) {
            const std::lock_guard lock(mutex);
            streams.push_back(stream);
        });
        std::string error;
        // ASSERT_TRUE returns only from this helper, not from the test that called it: the failure
        // is recorded, but the test's next lines still run.
        ASSERT_TRUE(server->Start(error)) << error;
        // Read only once the server has started, when the token file is expected to be there. The
        // >> stops at white space, so the line end does not become part of the token sent in the
        // Authorization header.
        std::ifstream(dir / "token") >> token;
    }

    // Taken under the lock because a handler may be appending. Tests wait for the count they
    // expect and only then index `held` without the lock, which holds good as long as no further
    // request for /later is under way.
    std::size_t Held()
    {
        const std::lock_guard lock(mutex);
        return held.size();
    }
    std::size_t Streams()
    {
        const std::lock_guard lock(mutex);
        return streams.size();
    }

    // Optional, so that each test can build it from its own settings and destroy it before the
    // test is over, to count what is left open.
    std::optional<HttpServer> server;
    std::string token;
    // Guards `held` and `streams` while requests that add to them may still come in.
    std::mutex mutex;
    std::vector<HttpReply> held;
    std::vector<HttpStream> streams;
};

// The two requests for /later are held in order: held[0] is taken up within the limit, held[1] is
// left alone until the server has answered for it.
TEST_F(HttpServerTest, AnAnswerNowLaterOrLateAndOnlyTheFirstCounts)
{
    Start(Settings());
    HttpAnswer now = ParseHttpAnswer(HttpExchange(server->Port(), Get("/now")));
    EXPECT_EQ(now.status, 200);
    EXPECT_EQ(now.body, "now\n");
    EXPECT_EQ(now.headers["x-test"], "yes");
    EXPECT_EQ(now.headers["content-type"], "text/plain; charset=utf-8");
    EXPECT_EQ(ParseHttpAnswer(HttpExchange(server->Port(), Get("/dropped"))).status, 500) << "a reply dropped unanswered";

    // Taken up in time, the answer is waited for past the time limit.
    auto taken = std::async(std::launch::async, [&] { return HttpExchange(server->Port(), Get("/later")); });
    ASSERT_TRUE(Within(5000ms, [&] { return Held() == 1; }));
    // Taking up the reply has to happen within replyWait of the request; from then on the late
    // answer no longer applies to it.
    EXPECT_TRUE(held[0].Take());
    // Twice 300 ms, so 600 ms: long enough that a reply not taken up would have been answered with
    // the 503 by now.
    std::this_thread::sleep_for(2 * Settings().limits.replyWait);  // past the time limit
    held[0].Send(HttpResponse::Text(200, "later\n"));
    // A second Send on the same reply must be ignored. Were it to count, the body read below would
    // hold or be "a second answer".
    held[0].Send(HttpResponse::Text(200, "a second answer\n"));
    HttpAnswer later = ParseHttpAnswer(taken.get());
    EXPECT_EQ(later.status, 200);
    EXPECT_EQ(later.body, "later\n");

    // Not taken up in time, it gets the late answer, and the work is not to be done.
    const auto asked = Clock::now();
    auto late = std::async(std::launch::async, [&] { return HttpExchange(server->Port(), Get("/later")); });
    HttpAnswer busy = ParseHttpAnswer(late.get());
    const auto took = Clock::now() - asked;
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.body, "busy\n");
    EXPECT_EQ(busy.headers["x-test"], "yes");
    // Only a lower bound is checked. The clock was read before the request was sent, so the time
    // measured includes the server's whole wait; how much longer it took depends on the machine
    // and is just printed.
    EXPECT_GE(took, Settings().limits.replyWait);
    std::printf("the late answer came after %ld ms (the limit: %ld ms)\n", Milliseconds(took),
                long(Settings().limits.replyWait.count()));
    ASSERT_EQ(Held(), 2u);
    // False tells the holder that the client has had its answer, so costly work for it can be
    // skipped. A Send after that must be harmless, which the next line tries.
    EXPECT_FALSE(held[1].Take());
    held[1].Send(HttpResponse::Text(200, "too late\n"));
}

TEST_F(HttpServerTest, WhatARequestsHeadIsRefusedForBeforeItsBodyIsRead)
{
    Start(Settings());
    // Exactly 8192 bytes, the largest body accepted. The first case declares 8193, one byte more,
    // and is refused on the Content-Length alone.
    const std::string body8k(8 * 1024, 'x');
    struct Case {
        const char* name;
        std::string request;  // the body of a refused request is never sent
        int status;
        const char* body;  // part of the body
    };
    const Case cases[] = {
        {"a body declared over 8 KiB", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 8193\r\n\r\n", 413, "at most 8192"},
        {"a chunked body", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", 411, "Content-Length"},
        {"a compressed body", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Encoding: gzip\r\nContent-Length: 20\r\n\r\n", 415, ""},
        {"a body of 8 KiB", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 8192\r\nConnection: close\r\n\r\n" + body8k,
         200, "got 8192 bytes from 127.0.0.1"},
        {"a path not served", Get("/nothing"), 404, ""},
        {"a method not served", "DELETE /now HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 405, "GET"},
        {"another host", "GET /now HTTP/1.1\r\nHost: attacker.example:80\r\nConnection: close\r\n\r\n", 421, "attacker.example"},
        {"a protected path without the token", Get("/api/now"), 401, "a token is needed"},
        {"a protected path with the token", Get("/api/now", "Authorization: Bearer " + token + "\r\n"), 200, "now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Because refused bodies are never sent, a server that waited for the body before
        // answering would leave this exchange without an answer for its 5 seconds, and the status
        // check would fail.
        HttpAnswer answer = ParseHttpAnswer(HttpExchange(server->Port(), c.request, {}, "127.0.0.1", 5000ms));
        EXPECT_EQ(answer.status, c.status) << answer.body;
        // An empty `body` in the table matches any answer, since find of an empty text gives 0;
        // those cases check the status and headers only.
        EXPECT_NE(answer.body.find(c.body), std::string::npos) << answer.body;
        EXPECT_EQ(answer.headers["x-test"], "yes");
        // Expects Cache-Control exactly on the requests under /api/, the last two of the table.
        // That includes the 401: the header depends on the path, not on whether the token was
        // accepted.
        EXPECT_EQ(answer.headers.count("cache-control"), std::string(c.request).find("/api/") != std::string::npos ? 1u : 0u);
    }
    // Asked once more outside the table, which has no column for headers: a 405 must name the
    // methods the path does serve.
    HttpAnswer allowed = ParseHttpAnswer(
        HttpExchange(server->Port(), "DELETE /now HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(allowed.headers["allow"], "GET");
}

// However much a chunked body would hold, none of it is read: the server answers 411 and closes
// the connection, and the client can write no more than the sockets' buffers.
TEST_F(HttpServerTest, AChunkedBodyIsNeverReadAndItsConnectionIsClosed)
{
    Start(Settings());
    const int fd = ConnectFrom("127.0.0.1", server->Port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // Reads only as far as the blank line that ends the head. The 411 has to come at this point,
    // before a single chunk has been sent.
    EXPECT_EQ(ParseHttpAnswer(ReadFrom(fd, 5000ms, "\r\n\r\n")).status, 411);
    // A well-formed chunk: the size in hexadecimal, 10000 for 65536 bytes, then the data and its
    // line end, 65545 bytes in all.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    std::size_t written = 0;
    // 256 MiB, far beyond what socket buffers hold. It ends the loop should the server read
    // everything, and the check below then fails instead of the test running on.
    constexpr std::size_t kAttempted = 256u << 20;
    while (written < kAttempted && SendAll(fd, chunk))
        written += chunk.size();
    ::close(fd);
    std::printf("the client wrote %zu KiB of its chunked body before the connection was gone\n", written / 1024);
    EXPECT_LT(written, kAttempted);
}

TEST_F(HttpServerTest, TheNinthConnectionFromOneAddressIsClosedAtOnceAndOtherAddressesAreServed)
{
    Start(Settings());
    const int port = server->Port();
    // Eight connections from one address, each with half a request.
    std::vector<int> eight;
    for (int i = 0; i < 8; ++i) {
        eight.push_back(ConnectFrom("127.0.0.21", port));
        ASSERT_GE(eight.back(), 0);
        // The head lacks its closing blank line, so the server cannot answer yet and the
        // connection keeps its place among the eight.
        ASSERT_TRUE(SendAll(eight.back(), "GET /now HTTP/1.1\r\n"));
    }
    const int ninth = ConnectFrom("127.0.0.21", port);
    ASSERT_GE(ninth, 0) << "the system accepts it into the listen queue";
    // The result is left unchecked: the server may already have closed the connection, and then
    // the write can fail. What matters is what the client reads next.
    SendAll(ninth, Get("/now"));
    bool closed = false;
    // With no text to stop at, this reads until the connection closes or 5 seconds pass; `closed`
    // tells the two apart, as both can give an empty text.
    const std::string said = ReadFrom(ninth, 5000ms, {}, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(said, "") << "closed without an answer";
    ::close(ninth);
    EXPECT_EQ(ParseHttpAnswer(HttpExchange(port, Get("/now"), {}, "127.0.0.22")).status, 200);
    // One of the eight goes: that address may connect again.
    ::close(eight.back());
    eight.pop_back();
    // Polled, because the server learns of the close only some time after it happened. Until then
    // the address still counts eight and each try is turned away; afterwards a try is the eighth
    // again and gets its 200.
    EXPECT_TRUE(Within(5000ms, [&] { return ParseHttpAnswer(HttpExchange(port, Get("/now"), {}, "127.0.0.21", 1000ms)).status == 200; }));
    for (const int fd : eight)
        ::close(fd);
}

// Attackers on 127.0.0.1 and four more addresses: on each, eight connections sending a request
// a byte at a time and more connections that send nothing. A client on 127.0.0.2 is answered at
// once, every time, while they are all still there.
TEST_F(HttpServerTest, SlowAndIdleClientsHoldUpNoClientFromAnotherAddress)
{
    // The attackers stay for the whole test however slow the machine is: their requests' deadline
    // (tested on its own) is out of reach here.
    HttpServer::Settings settings = Settings();
    settings.limits.requestDeadline = std::chrono::minutes(10);
    Start(settings);
    const int port = server->Port();
    std::vector<int> slow, idle;
    // The slow connections are opened first on each address so that they take its eight places;
    // the idle ones that follow are over the limit. That makes 40 slow connections and 200 idle
    // ones in all.
    for (const char* address : {"127.0.0.1", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}) {
        for (int i = 0; i < 8; ++i)
            slow.push_back(ConnectFrom(address, port));
        for (int i = 0; i < 40; ++i)
            idle.push_back(ConnectFrom(address, port));
    }
    std::atomic<bool> done{false};
    std::atomic<int> slowStillOpen{0};
    std::thread trickle([&] {
        // There is no blank line at the end, so the request is never complete, even when `at`
        // wraps round and the text starts again. At 247 bytes, one each 100 ms, a round takes
        // about 25 seconds.
        const std::string head = "GET /now HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(200, 'p');
        for (std::size_t at = 0; !done; at = (at + 1) % head.size()) {
            int open = 0;
            for (const int fd : slow)
                open += fd >= 0 && SendAll(fd, head.substr(at, 1)) ? 1 : 0;
            // Stored once a round is finished, so that the test's thread never sees a count from
            // the middle of one.
            slowStillOpen = open;
            std::this_thread::sleep_for(100ms);
        }
    });
    Clock::duration worst{};
    for (int i = 0; i < 20; ++i) {
        const auto asked = Clock::now();
        HttpAnswer answer = ParseHttpAnswer(HttpExchange(port, Get("/now"), {}, "127.0.0.2", 4000ms));
        const auto took = Clock::now() - asked;
        worst = std::max(worst, took);
        EXPECT_EQ(answer.status, 200) << "request " << i << " after " << Milliseconds(took) << " ms";
    }
    // Read while the thread is still sending, so it tells how many slow connections took a byte in
    // the last full round.
    const int open = slowStillOpen;
    done = true;
    // The thread must have ended before the descriptors are closed below; otherwise it would write
    // to closed ones, or to others that have been given the same numbers since.
    trickle.join();
    std::printf("the worst wait of a client from elsewhere: %ld ms, with %d slow connections still sending\n",
                Milliseconds(worst), open);
    EXPECT_EQ(open, 40) << "the attackers were still there throughout";
    EXPECT_LT(worst, 4000ms);
    for (const int fd : slow)
        ::close(fd);
    for (const int fd : idle)
        ::close(fd);
}

// A request that has not arrived whole by its deadline loses its connection, however steadily
// it trickles in; a connection that sends nothing is cut after the idle time.
TEST_F(HttpServerTest, ARequestArrivesWholeByItsDeadlineAndAnIdleConnectionIsCut)
{
    struct Case {
        const char* name;
        bool trickles;
        std::chrono::milliseconds deadline;
        unsigned idleSeconds;
        std::chrono::milliseconds cutAfter;  // at the earliest
    };
    // In each case only one of the two limits can strike. Bytes every 100 ms keep the 5 s idle
    // time from running out, so the 1 s deadline cuts; with nothing sent, the 10 s deadline lies
    // beyond the 8 s loop, so the 1 s idle time cuts.
    const Case cases[] = {
        {"a byte every 100 ms, a request deadline of 1 s", true, 1000ms, 5, 1000ms},
        {"nothing sent, an idle time of 1 s", false, 10000ms, 1, 1000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer::Settings settings = Settings();
        settings.limits.requestDeadline = c.deadline;
        settings.limits.idleSeconds = c.idleSeconds;
        Start(settings);
        const int fd = ConnectFrom("127.0.0.41", server->Port());
        ASSERT_GE(fd, 0);
        const auto opened = Clock::now();
        bool closed = false;
        while (!closed && Clock::now() - opened < 8s) {
            // A lone x with no line end never completes even the request line, so the server stays
            // in the middle of a head for as long as this goes on.
            if (c.trickles)
                SendAll(fd, "x");
            // Does two jobs: it spaces the bytes 100 ms apart and notices when the server closes
            // the connection.
            ReadFrom(fd, 100ms, {}, &closed);
        }
        const auto took = Clock::now() - opened;
        std::printf("%s: cut after %ld ms\n", c.name, Milliseconds(took));
        EXPECT_TRUE(closed);
        EXPECT_GE(took, c.cutAfter);
        ::close(fd);
    }
}

TEST_F(HttpServerTest, AHeadLargerThanAConnectionsMemoryIsRefused)
{
    Start(Settings());
    const std::string big = Get("/now", "X-Big: " + std::string(40 * 1024, 'b') + "\r\n");
    bool closed = false;
    const int fd = ConnectFrom("127.0.0.1", server->Port());
    // Not checked, since the server may refuse the head and close before all 40 KiB are written.
    SendAll(fd, big);
    HttpAnswer answer = ParseHttpAnswer(ReadFrom(fd, 5000ms, {}, &closed));
    ::close(fd);
    EXPECT_GE(answer.status, 400);
    EXPECT_TRUE(closed);
    // Refusing one client must not harm the server: a request of ordinary size is still answered.
    EXPECT_EQ(ParseHttpAnswer(HttpExchange(server->Port(), Get("/now"))).status, 200);
}

// 200 streams open from 200 addresses cost the server no thread; a request from elsewhere is
// answered meanwhile; what is sent reaches every client; a client that goes is noticed at the
// next text sent; stopping ends the rest.
TEST_F(HttpServerTest, ManyStreamsCostNoThreadAndEndWithTheirClientsOrTheServer)
{
    Start(Settings());
    const int port = server->Port();
    // Counted after Start, so the server's own threads are already in it and any growth comes from
    // the streams.
    const int threadsBefore = ThreadsOfThisProcess();
    std::vector<int> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(ConnectFrom("127.0.1." + std::to_string(i + 1), port));
        ASSERT_GE(clients.back(), 0);
        ASSERT_TRUE(SendAll(clients.back(), "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    // From here on no more requests for /events are made, so the test can go through `streams`
    // without the lock.
    ASSERT_TRUE(Within(10000ms, [&] { return Streams() == 200; })) << Streams() << " streams";
    EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);

    const auto asked = Clock::now();
    HttpAnswer answer = ParseHttpAnswer(HttpExchange(port, Get("/now"), {}, "127.0.0.2", 4000ms));
    const auto took = Clock::now() - asked;
    std::printf("with 200 streams open, a request from elsewhere was answered in %ld ms\n", Milliseconds(took));
    EXPECT_EQ(answer.status, 200);

    for (HttpStream& stream : streams)
        EXPECT_TRUE(stream.Send("{\"n\": 1}\n"));
    for (const int fd : clients) {
        // The head of the answer comes in the same text as the first line sent, which is why its
        // headers can be looked for here.
        const std::string text = ReadFrom(fd, 5000ms, "{\"n\": 1}\n");
        ASSERT_NE(text.find("{\"n\": 1}\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Content-Type: application/x-ndjson"), std::string::npos);
        EXPECT_NE(text.find("X-Test: yes"), std::string::npos);
    }

    // Half the clients go.
    for (std::size_t i = 0; i < 100; ++i)
        ::close(clients[i]);
    std::vector<bool> open(200, true);
    const bool noticed = Within(5000ms, [&] {
        // Once a stream has refused a text it stays marked as closed and is not tried again.
        // Sending to a client that has gone may succeed at first, because the system takes the
        // bytes before it learns of the close, so the round is repeated.
        for (std::size_t i = 0; i < streams.size(); ++i)
            open[i] = open[i] && streams[i].Send("{}\n");
        return std::count(open.begin(), open.begin() + 100, true) == 0;
    });
    EXPECT_TRUE(noticed);
    // The later hundred were sent every one of those texts too, so a single refusal by any of them
    // would show here.
    EXPECT_EQ(std::count(open.begin() + 100, open.end(), true), 100) << "the others are still open";

    const auto stopping = Clock::now();
    server->Stop();
    std::printf("Stop took %ld ms with 100 streams open\n", Milliseconds(Clock::now() - stopping));
    for (std::size_t i = 100; i < 200; ++i) {
        bool closed = false;
        // Reads past the "{}" lines still waiting for this client until the connection ends, so
        // `closed` reports the server's close and not merely a pause.
        ReadFrom(clients[i], 5000ms, {}, &closed);
        EXPECT_TRUE(closed) << "client " << i;
        // The test's handles outlive the stopped server; sending through one must report false
        // rather than fail in some other way.
        EXPECT_FALSE(streams[i].Send("{}\n"));
        ::close(clients[i]);
    }
}

TEST_F(HttpServerTest, AStreamWhoseClientDoesNotReadIsCut)
{
    Start(Settings());
    const int fd = ConnectFrom("127.0.0.51", server->Port());
    ASSERT_TRUE(SendAll(fd, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_TRUE(Within(5000ms, [&] { return Streams() == 1; }));
    const std::string line(1000, 'l');
    std::size_t sent = 0;
    // 64 MiB bounds the loop: a server that kept storing text for a client that never reads would
    // get there, and the check below would fail.
    constexpr std::size_t kAttempted = 64u << 20;
    while (sent < kAttempted && streams[0].Send(line + "\n"))
        sent += line.size() + 1;
    std::printf("the stream took %zu KiB its client never read before it was cut\n", sent / 1024);
    EXPECT_LT(sent, kAttempted);
    ::close(fd);
}

TEST_F(HttpServerTest, StoppingAnswersEveryWaitingRequestAndNoAnswerAfterwardsGoesAnywhere)
{
    // Counted before the server starts, so the listening socket and whatever else it opens must
    // all be gone for the last check to hold.
    const int descriptors = DescriptorsOfThisProcess();
    Start(Settings());
    std::vector<std::future<std::string>> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(std::async(std::launch::async, [&] { return HttpExchange(server->Port(), Get("/later")); }));
    ASSERT_TRUE(Within(5000ms, [&] { return Held() == 3; }));
    // One reply taken up and two not, so that Stop meets both kinds of waiting request.
    ASSERT_TRUE(held[0].Take());
    const auto stopping = Clock::now();
    server->Stop();
    const auto took = Clock::now() - stopping;
    std::printf("Stop took %ld ms with 3 requests waiting\n", Milliseconds(took));
    EXPECT_LT(took, 2000ms);
    for (auto& one : waiting) {
        const std::string text = one.get();
        // Either a close without an answer or the 503 is accepted, but not a 200. Waiting for each
        // client here also ends its exchange before the descriptors are counted, as the clients
        // run in this process too.
        EXPECT_TRUE(text.empty() || ParseHttpAnswer(text).status == 503) << text;
    }
    for (HttpReply& reply : held) {
        // Take must now fail even for the first reply, which was taken up before the stop, and the
        // Send that follows must have no effect.
        EXPECT_FALSE(reply.Take());
        reply.Send(HttpResponse::Text(200, "after the end\n"));
    }
    // The handles are dropped before the count, so nothing the test still holds can account for a
    // descriptor left open.
    held.clear();
    server.reset();
    EXPECT_EQ(DescriptorsOfThisProcess(), descriptors) << "the listening socket and every connection closed";
}

TEST_F(HttpServerTest, HttpsWithACertificateAndItsKey)
{
    if (access("/usr/bin/openssl", X_OK) != 0 || access("/usr/bin/curl", X_OK) != 0)
        GTEST_SKIP() << "openssl or curl is not installed";
    const std::string folder = dir.string();
    // Makes a self-signed certificate with its key. -nodes leaves the key without a passphrase, so
    // neither openssl nor the server has to ask for one.
    const std::string make = "cd '" + folder + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem "
                             "-days 2 -subj '/CN=127.0.0.1' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // Both kept from others, as a key must be: the certificate stands in for a key below.
    chmod((folder + "/key.pem").c_str(), 0600);
    // The certificate takes the key's place in the swapped settings; at a wider mode it could be
    // refused for who may read it, and the test would not reach the error it is after.
    chmod((folder + "/cert.pem").c_str(), 0600);
    // The key where the certificate goes: refused, and nothing left open.
    HttpServer::Settings wrong = Settings();
    wrong.certFile = folder + "/key.pem";
    wrong.keyFile = folder + "/cert.pem";
    const int descriptors = DescriptorsOfThisProcess();
    {
        // In a block of its own, so that the server that failed to start is also destroyed before
        // the descriptors are counted: neither the failure nor the destructor may leave one open.
        HttpServer second(wrong);
        std::string error;
        EXPECT_FALSE(second.Start(error));
        EXPECT_NE(error.find("cannot serve HTTPS"), std::string::npos) << error;
    }
    EXPECT_EQ(DescriptorsOfThisProcess(), descriptors) << "its listening socket closed, once";

    HttpServer::Settings settings = Settings();
    settings.certFile = folder + "/cert.pem";
    settings.keyFile = folder + "/key.pem";
    Start(settings);
    const std::string port = std::to_string(server->Port());
    // -k accepts the self-signed certificate. The body goes to the file `got`, while -w writes the
    // status code to standard output, which the shell puts into `code`.
    const std::string fetch = "curl -sk --max-time 5 -o '" + folder + "/got' -w '%{http_code}' https://127.0.0.1:" + port +
                              "/now > '" + folder + "/code'";
    EXPECT_EQ(std::system(fetch.c_str()), 0);
    std::string code, got;
    std::ifstream(dir / "code") >> code;
    std::ifstream(dir / "got") >> got;
    EXPECT_EQ(code, "200");
    EXPECT_EQ(got, "now");
    // A status of 0 stands for no HTTP answer at all: a client speaking plain HTTP to the HTTPS
    // port must not be served, nor even be given an error page.
    EXPECT_EQ(ParseHttpAnswer(HttpExchange(server->Port(), Get("/now"), {}, "127.0.0.1", 3000ms)).status, 0)
        << "no answer to plain HTTP";
}

}  // namespace
