// The control page's server over a real socket on 127.0.0.1: who gets in, what is refused,
// and the headers every response carries; the token's file; the live stream.
#include "app/BoothServices.h"
#include "control/CommandCore.h"
#include "remote/http/ControlHttpServer.h"
#include "remote/http/ControlToken.h"

#include "support/CommandFixture.h"
#include "support/HttpClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

using Json = nlohmann::json;

namespace {

using Response = HttpAnswer;

// Every test gets its own folder, token and running server. The test's thread is also the GUI
// thread, so a request that needs the GUI goes through Send(), which keeps events moving; calling
// HttpExchange() directly on this thread holds them back.
class ControlHttp : public CommandFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the server below is built on *core.
        CommandFixture::SetUp();
        // The process id keeps test programs running side by side out of each other's folder.
        // Tests within one process share the path, so whatever an earlier one left is removed
        // before the folder is made.
        folder = std::filesystem::temp_directory_path() / ("booth-http-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "booth");
        tokenFile = (folder / "booth" / "control-token").string();
        // Port 0 lets the system pick a free port, which Port() then reports. booth.local is the
        // one extra host name allowed, and the two empty settings at the end are the certificate
        // and its key, so this server speaks plain HTTP.
        server.emplace(*core, ControlHttpServer::Settings{"127.0.0.1:0", tokenFile, {"booth.local"}, {}, {}});
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        // The folder was emptied above, so the token read here is one the server made itself.
        // Reading with >> leaves out any line end after it.
        std::ifstream(tokenFile) >> token;
    }
    void TearDown() override
    {
        // The server was built on *core, so it goes before the base fixture is torn down, and the
        // folder with its token file goes last.
        server.reset();
        CommandFixture::TearDown();
        std::filesystem::remove_all(folder);
    }

    // A request from another thread, the GUI thread handling its messages meanwhile, as the
    // running booth's does.
    Response Send(const std::string& request, const std::string& until = {}, const std::string& from = "127.0.0.1")
    {
        // The lambda holds references to this call's arguments. They stay valid because Send()
        // does not return before the answer is in.
        auto answer = std::async(std::launch::async, [&] { return HttpExchange(server->Port(), request, until, from); });
        // A zero wait only polls the future. Blocking on it would leave the server's work for the
        // GUI thread undone, and a command would come back as 503.
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return ParseHttpAnswer(answer.get());
    }
    // The authorization is the header's whole value, scheme included, and an empty one leaves the
    // header out. That lets a case tell a missing token from a wrong one or from another scheme.
    std::string Get(const std::string& path, const std::string& authorization, const std::string& host = "127.0.0.1")
    {
        return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" +
               (authorization.empty() ? "" : "Authorization: " + authorization + "\r\n") + "Connection: close\r\n\r\n";
    }
    // A request without a body.
    std::string Request(const std::string& method, const std::string& path, const std::string& authorization)
    {
        return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               (authorization.empty() ? "" : "Authorization: " + authorization + "\r\n") +
               "Content-Length: 0\r\nConnection: close\r\n\r\n";
    }
    std::string Post(const std::string& body, const std::string& authorization)
    {
        // The length is counted in bytes, not characters: in UTF-8 the title "Café 😀" is 6
        // characters but 10 bytes, as é takes 2 and the emoji 4.
        return "POST /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + authorization +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

    std::filesystem::path folder;
    std::string tokenFile, token;
    // Optional so that SetUp() can build it once the token file's path is known, and TearDown()
    // can destroy it ahead of the base fixture.
    std::optional<ControlHttpServer> server;
};

TEST_F(ControlHttp, RequestsAndTheirStatusCodesAndHeadersThenTooManyWrongTokens)
{
    // The wrong token is as long as a real one, 32 characters, so it is not its length that gets
    // it refused.
    const std::string good = "Bearer " + token, wrong = "Bearer " + std::string(32, '0');
    // JSON allows spaces between its tokens, so the body padded with these 9216 is still well
    // formed, and its size is the only reason to refuse it.
    const std::string big(9 * 1024, ' ');
    struct Case {
        const char* name;
        std::string request;
        int status;
        // An empty string is found in any body, so such a case checks the status and headers
        // alone.
        const char* body;  // part of the body, or empty
        bool api;          // an API response: not cached
    };
    // The cases run in order against one server and from one address, so what they do adds up.
    // Exactly one of them sends a wrong bearer token, and the count of failures after the loop
    // starts from that one: another such case here would shift it. The right token under "Basic"
    // is answered like a missing one. The OPTIONS case is a browser's preflight, which carries no
    // token.
    const Case cases[] = {
        {"no token", Get("/api/status", ""), 401, "a token is needed", true},
        {"a token that is not a bearer token", Get("/api/status", "Basic " + token), 401, "a token is needed", true},
        {"a wrong token", Get("/api/status", wrong), 401, "wrong token", true},
        {"the token", Get("/api/status", good), 200, "\"booth\"", true},
        {"a body of 9 KiB", Post("{\"command\": \"stop\"" + big + "}", good), 413, "", false},
        {"malformed JSON", Post("{\"command\": ", good), 400, "not well-formed JSON", true},
        {"an unknown field", Post(R"({"command": "stop", "speed": 2})", good), 400, "\"field\":\"speed\"", true},
        {"an unknown show", Post(R"({"command": "play", "show": "fireworks"})", good), 400, "\"field\":\"show\"", true},
        {"a title Big5 cannot hold", Post(R"({"command": "guest", "title": "Café 😀"})", good), 400, "\"field\":\"title\"", true},
        {"a command", Post(R"({"command": "repeat", "on": false, "id": "r1"})", good), 202, "\"id\":\"r1\"", true},
        {"a host that is not this booth", Get("/api/status", good, "attacker.example"), 421, "not to \"attacker.example\"", false},
        {"localhost with more than a port after it", Get("/api/status", good, "localhost:evil.example"), 421,
         "not to \"localhost:evil.example\"", false},
        {"an address with more than a port after it", Get("/api/status", good, "[::1]evil.example"), 421, "", false},
        {"a host name allowed by the options", Get("/api/status", good, "booth.local:8080"), 200, "\"booth\"", true},
        {"an address with its port", Get("/api/status", good, "[::1]:8080"), 200, "\"booth\"", true},
        {"localhost", Get("/", "", "localhost:8080"), 200, "<title>Booth control</title>", false},
        {"a path with ..", Get("/../../etc/passwd", good), 404, "", false},
        {"a file the page does not have", Get("/index.html.bak", ""), 404, "", false},
        {"the page's script", Get("/page.js", ""), 200, "Authorization", false},
        {"OPTIONS", "OPTIONS /api/command HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://attacker.example\r\n"
                    "Access-Control-Request-Method: POST\r\nConnection: close\r\n\r\n",
         401, "", true},
        {"a cancel of what does not wait", Request("DELETE", "/api/queue?id=p1-7", good), 404,
         R"(nothing waits under id \"p1-7\")", true},
        {"a cancel without the token", Request("DELETE", "/api/queue?id=p1-7", ""), 401, "", true},
        {"the queue asked for with GET", Get("/api/queue", good), 405, "", false},
        {"a reload where no settings file is read", Request("POST", "/api/reload", good), 400,
         "this booth has no settings to reload", true},
        {"a snapshot", Get("/api/snapshot?width=200", good), 200, "PNG", true},
        {"a snapshot of no width", Get("/api/snapshot?width=abc", good), 400, "width", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not const, because looking a header up with [] adds an empty value when it is missing.
        // An absent header then fails its comparison below.
        Response response = Send(c.request);
        EXPECT_EQ(response.status, c.status) << response.body;
        EXPECT_NE(response.body.find(c.body), std::string::npos) << response.body;
        EXPECT_EQ(response.headers["content-security-policy"], "default-src 'self'; img-src 'self' blob:");
        EXPECT_EQ(response.headers["x-content-type-options"], "nosniff");
        EXPECT_EQ(response.headers["referrer-policy"], "no-referrer");
        EXPECT_EQ(response.headers.count("set-cookie"), 0u);
        // rfind with position 0 matches only at the start of the name, so this tests for a prefix.
        for (const auto& [name, value] : response.headers)
            EXPECT_NE(name.rfind("access-control-", 0), 0u) << "a CORS header: " << name;
        if (c.api) {
            EXPECT_EQ(response.headers["cache-control"], "no-store");
        }
    }
    // The snapshot is the window's client area at the width asked for (PNG's header: width and
    // height, big-endian, at bytes 16 and 20).
    const Response snapshot = Send(Get("/api/snapshot?width=200", good));
    // The height occupies bytes 20 to 23, so be32 below would read past the end of anything
    // shorter than 24 bytes.
    ASSERT_GE(snapshot.body.size(), 24u);
    // Each byte goes through uint8_t first, since char may be signed: the width 200 ends in byte
    // 0xC8, which would otherwise widen to 0xFFFFFFC8.
    const auto be32 = [&](std::size_t at) {
        return (unsigned(std::uint8_t(snapshot.body[at])) << 24) | (unsigned(std::uint8_t(snapshot.body[at + 1])) << 16) |
               (unsigned(std::uint8_t(snapshot.body[at + 2])) << 8) | unsigned(std::uint8_t(snapshot.body[at + 3]));
    };
    EXPECT_EQ(be32(16), 200u);
    // Multiplying before dividing keeps the ratio, and the result is cut to whole pixels: a client
    // area of 1280 by 720 would give 200 * 720 / 1280 = 112.
    EXPECT_EQ(be32(20), unsigned(200 * f->ClientHeight() / f->ClientWidth()));

    // One wrong token so far, from this address, and none was counted for a missing one: eight
    // more wrong ones are answered 401, the tenth shuts the address out, and from then on even
    // the right token gets 429.
    for (int failure = 2; failure <= 10; ++failure)
        EXPECT_EQ(Send(Get("/api/status", wrong)).status, 401) << "failure " << failure;
    // The tenth failure, the loop's last, is itself still answered 401. This is the eleventh wrong
    // token and the first request to meet the shut-out.
    EXPECT_EQ(Send(Get("/api/status", wrong)).status, 429);
    EXPECT_EQ(Send(Get("/api/status", good)).status, 429);
    EXPECT_EQ(Send(Get("/", "")).status, 200) << "the page itself is still served";
}

TEST_F(ControlHttp, TheTokenFileIsTheOwnersAloneAndANewTokenTakesEffectAtTheNextRequest)
{
    struct stat status {};
    ASSERT_EQ(::stat(tokenFile.c_str(), &status), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions: read and
    // write for the owner, nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(token.size(), 32u);

    std::string error;
    // The file is rewritten while the server runs. The two requests below show that it takes up
    // the new token, and drops the old one, without a restart.
    const std::optional<std::string> renewed = ControlToken::Renew(tokenFile, error);
    ASSERT_TRUE(renewed) << error;
    EXPECT_NE(*renewed, token);
    EXPECT_EQ(Send(Get("/api/status", "Bearer " + token)).status, 401);
    EXPECT_EQ(Send(Get("/api/status", "Bearer " + *renewed)).status, 200);

    EXPECT_TRUE(ControlToken::Matches(token, token));
    // One character short and one too many both fail, so neither a prefix nor an extension of the
    // token is enough.
    EXPECT_FALSE(ControlToken::Matches(token.substr(0, 31), token));
    EXPECT_FALSE(ControlToken::Matches(token + "0", token));
    // Two empty strings are equal and still do not match, so an empty stored token lets nobody in.
    EXPECT_FALSE(ControlToken::Matches("", ""));
}

// Each case must fail in Start() with an error that contains the given text and has no line break.
TEST_F(ControlHttp, APortInUseOrAFileThatCannotBeReadIsRefusedInOneLine)
{
    struct Case {
        const char* name;
        ControlHttpServer::Settings settings;
        std::string error;
    };
    // The fixture's own server is listening on this port, which makes it the port in use.
    const std::string port = std::to_string(server->Port());
    std::ofstream(folder / "not-a-token") << "hello\n";
    // Owner-only, as the real token file is, so that the content and not the mode is what gets it
    // refused.
    std::filesystem::permissions(folder / "not-a-token", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::ofstream(folder / "open-key.pem") << "a key\n";
    // The mode is set outright because that of a newly created file depends on the process's
    // umask.
    std::filesystem::permissions(folder / "open-key.pem", std::filesystem::perms(0644));
    std::ofstream(folder / "group-key.pem") << "a key\n";
    std::filesystem::permissions(folder / "group-key.pem", std::filesystem::perms(0640));
    // The token file serves as a certificate that can be read but is none. It is also the
    // certificate in the two key cases: the key with mode 0644 is refused for its mode, so that
    // check comes before the pair is loaded, while the one with 0640 passes it and fails only at
    // the loading.
    const Case cases[] = {
        {"the port in use", {"127.0.0.1:" + port, tokenFile, {}, {}, {}}, "cannot listen on 127.0.0.1:"},
        {"a token file without a token", {"127.0.0.1:0", (folder / "not-a-token").string(), {}, {}, {}}, "holds no token"},
        {"a certificate that is not there", {"127.0.0.1:0", tokenFile, {}, "/nonexistent/cert.pem", "/nonexistent/key.pem"},
         "cannot read /nonexistent/cert.pem"},
        {"a certificate without its key", {"127.0.0.1:0", tokenFile, {}, tokenFile, {}}, "go together"},
        {"a certificate that is no certificate", {"127.0.0.1:0", tokenFile, {}, tokenFile, tokenFile}, "cannot serve HTTPS"},
        {"a key others may read", {"127.0.0.1:0", tokenFile, {}, tokenFile, (folder / "open-key.pem").string()},
         "the TLS key " + (folder / "open-key.pem").string() + " may be read by anyone (mode 0644); make it readable by " +
             "its owner and group only: chmod 640"},
        {"a key only its group may read as well (Debian's ssl-cert)",
         {"127.0.0.1:0", tokenFile, {}, tokenFile, (folder / "group-key.pem").string()},
         "cannot serve HTTPS"},
        {"no IP address", {"booth.local:8080", tokenFile, {}, {}, {}}, "ADDR:PORT with an IP address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlHttpServer second(*core, c.settings);
        std::string error;
        EXPECT_FALSE(second.Start(error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST_F(ControlHttp, TheLiveStreamCarriesAShowsStart)
{
    // The stream's first line is the status now; the next come with each change.
    auto stream = std::async(std::launch::async, [&] {
        // The stream does not end by itself, so the exchange is given the text to wait for, which
        // appears once the command below has started its show.
        return HttpExchange(server->Port(), Get("/api/events", "Bearer " + token), "\"started_by\":\"control\"");
    });
    // Once the stream has its first status, a command starts a show (one cycle).
    f->chkRepeat->SetChecked(false);
    bool sent = false;
    const auto start = std::chrono::steady_clock::now();
    // The 20 s limit ends the loop if the show's start never arrives, and the assertion after it
    // then reports that.
    while (stream.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The 300 ms give the stream time to connect and get its first status. Were the show
        // started at once, that line could already carry it, and the check for "show":null would
        // fail.
        if (!sent && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300)) {
            sent = true;
            Command play;
            play.kind = Command::Kind::Play;
            play.show = ShowId::President;
            // Submitted straight to the core, on its own thread. ShowOrigin::Control is what the
            // stream reports as "started_by":"control".
            core->Submit(play, "test", ShowOrigin::Control);
        }
    }
    ASSERT_EQ(stream.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    const std::string text = stream.get();
    // This is the raw exchange, headers included, so the header's name is matched as it was sent.
    EXPECT_NE(text.find("Content-Type: application/x-ndjson"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("\"show\":null"), std::string::npos);
    EXPECT_NE(text.find("\"name\":\"president\""), std::string::npos);
}

// A command the GUI thread does not take up within 2 s is answered 503, and is then never
// carried out: the work handed over is dropped, not done late.
TEST_F(ControlHttp, ACommandTheGuiThreadDoesNotTakeUpInTimeIs503AndNeverCarriedOut)
{
    // Repeat starts switched on, so that the command to switch it off would show if it were
    // carried out after all.
    f->chkRepeat->SetChecked(true);
    // The GUI thread (this one) handles no messages until the answer has come.
    const auto asked = std::chrono::steady_clock::now();
    // HttpExchange() is called directly rather than through Send(), which blocks this thread and
    // keeps it from handling events until the answer is in.
    const Response late = ParseHttpAnswer(
        HttpExchange(server->Port(), Post(R"({"command": "repeat", "on": false})", "Bearer " + token)));
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(late.status, 503) << late.body;
    EXPECT_NE(late.body.find("busy"), std::string::npos) << late.body;
    // An answer before 2 s would be a refusal for some other reason, not the wait running out.
    EXPECT_GE(took, std::chrono::milliseconds(2000));
    // Messages are handled in the order posted: once a later request is answered, the late
    // command's turn has passed.
    EXPECT_EQ(Send(Get("/api/status", "Bearer " + token)).status, 200);
    EXPECT_TRUE(f->chkRepeat->Checked());
}

// 200 live streams from 200 addresses cost no thread; each has the status at once and again at
// least once a second; the status is answered meanwhile to a client from elsewhere.
TEST_F(ControlHttp, ManyLiveStreamsCostNoThreadAndTheStatusIsStillAnswered)
{
    // On Linux this directory has one entry for each thread of the process.
    const auto threads = [] {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
            ++count;
        return count;
    };
    // Counted with the server already running, so its own threads are part of the baseline.
    const int threadsBefore = threads();
    const int port = server->Port();
    const std::string request = Get("/api/events", "Bearer " + token);
    // Each client reads its first two lines: the status at once, then the heartbeat's.
    auto streams = std::async(std::launch::async, [&] {
        std::vector<int> clients;
        for (int i = 0; i < 200; ++i) {
            clients.push_back(ConnectFrom("127.0.2." + std::to_string(i + 1), port));
            SendAll(clients.back(), request);
        }
        int heard = 0;
        // One deadline for all the clients together, not 15 s for each.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (const int fd : clients) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // Past the deadline the time left is zero or negative. Raising it to 1 ms still lets
            // the remaining clients read lines that have already arrived.
            const std::string lines = ReadStreamLines(fd, 2, std::max(left, std::chrono::milliseconds(1)));
            const std::size_t first = lines.find("\"booth\"");
            // Two finds of "booth" stand for two statuses, and the condition adds 1 or 0 to the
            // count.
            heard += first != std::string::npos && lines.find("\"booth\"", first + 1) != std::string::npos;
        }
        // The sockets are handed back open, so the streams are still live when the threads are
        // counted and the status is asked for.
        return std::pair(heard, clients);
    });
    while (streams.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto [heard, clients] = streams.get();
    EXPECT_EQ(heard, 200) << "streams with the status and a heartbeat";
    // The thread that ran the clients has ended once get() returns, so it does not add to this
    // count.
    EXPECT_EQ(threads(), threadsBefore);

    const auto asked = std::chrono::steady_clock::now();
    const Response status = Send(Get("/api/status", "Bearer " + token), {}, "127.0.0.2");
    const auto took = std::chrono::steady_clock::now() - asked;
    std::printf("with 200 streams open, /api/status from elsewhere took %lld ms\n",
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    EXPECT_EQ(status.status, 200);
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    // Closed only now, since the measurements above need all 200 streams open.
    for (const int fd : clients)
        ::close(fd);
}

}  // namespace
