// The notification server on loopback: routing, framing of HTTP messages however they
// arrive, HTTPS with the host's certificate, and the limits that keep one bad or idle peer
// from costing the others anything.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Base/RPCUtility/EventServer.h"
#include "RawTcpClient.h"
#include "SOAPFramework/SOAPTransport.h"
#include "TestTls.h"

using namespace OnvifTest;
using RPC::CEventServer;
using RPC::CServerRequest;
using RPC::CServiceManager;

namespace {

constexpr int kWaitMs = 3000;

// Answers every request on /notify with its body length, keeping the connection.
class NotifyServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.enableEventAlarm(true);
        server.setIdleLimit(idleLimitMs);
        ASSERT_TRUE(server.addProcessor("/notify", [this](const CServerRequest& r) {
            ++calls;
            {
                std::lock_guard<std::mutex> lock(mutex);
                peers.push_back(r.peerAddress);
                urls.push_back(r.url);
            }
            return "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX-Body: " +
                   std::to_string(r.message.GetContentLength()) + "\r\n\r\n";
        }));
        ASSERT_EQ(0, server.serve(0));
        port = server.getListenPort();
        ASSERT_NE(0, port);
    }

    RawTcpClient connect(const std::string& source = std::string())
    {
        RawTcpClient client;
        EXPECT_TRUE(client.connect("127.0.0.1", port, source));
        return client;
    }

    // Waits (bounded) until the server holds n sessions.
    bool sessionsBecome(size_t n)
    {
        for (int i = 0; i < 300 && server.sessionCount() != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return server.sessionCount() == n;
    }

    uint32_t idleLimitMs = 500;
    CEventServer server;
    uint16_t port = 0;
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<std::string> peers;
    std::vector<std::string> urls;
};

TEST_F(NotifyServer, TwoRequestsInOneWriteAreBothRouted)
{
    RawTcpClient client = connect();
    ASSERT_TRUE(client.send(httpPost("/notify", "first") + httpPost("/notify", "second!")));
    const std::string answers = client.readUntil("X-Body: 7", kWaitMs);
    EXPECT_NE(std::string::npos, answers.find("X-Body: 5")) << answers;
    EXPECT_NE(std::string::npos, answers.find("X-Body: 7")) << answers;
    EXPECT_EQ(2, calls.load());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ("::ffff:127.0.0.1", peers.front()) << "an IPv4 peer of the dual-stack listener";
}

// The request is fed in pieces at every kind of boundary: inside the start line, inside a
// header, between header and body, inside the body.
TEST_F(NotifyServer, ARequestSplitOverReadsIsRoutedOnceWhenWhole)
{
    const std::string request = httpPost("/notify", "<Envelope>split</Envelope>");
    const size_t cuts[] = {3, request.find("Content-Length") + 5, request.find("\r\n\r\n") + 2, request.size() - 4};
    for (size_t cut : cuts) {
        calls = 0;
        RawTcpClient client = connect();
        ASSERT_TRUE(client.send(request.substr(0, cut)));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(0, calls.load()) << "cut at " << cut;
        ASSERT_TRUE(client.send(request.substr(cut)));
        EXPECT_NE(std::string::npos, client.readUntil("X-Body: 26", kWaitMs).find("X-Body: 26")) << cut;
        EXPECT_EQ(1, calls.load()) << "cut at " << cut;
    }
}

TEST_F(NotifyServer, ARequestForAPathWithoutProcessorGetsNoAnswer)
{
    RawTcpClient client = connect();
    ASSERT_TRUE(client.send(httpPost("/elsewhere", "x")));
    EXPECT_EQ("", client.readUntilClose(kWaitMs)) << "nothing is sent before the idle limit closes it";
    EXPECT_EQ(0, calls.load());
}

TEST(NotifyRouting, RoutesByPathPrefixAndCutsNamesBelowIt)
{
    struct Row {
        std::string url;
        std::string route;
    } rows[] = {
        {"/onvif_notify_server", "/onvif_notify_server"},
        {"/onvif_notify_server/camera7", "/onvif_notify_server"},
        {"/onvif_notify_server?id=3", "/onvif_notify_server?id=3"},
        {"/a/b/c", "/a/b"},
        {"/" + std::string(127, 'x'), "*"},
        {"/" + std::string(126, 'x'), "/" + std::string(126, 'x')},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.route, CServiceManager::routeOf(r.url)) << r.url;
}

// Whatever one connection does wrong, a connection beside it is served.
TEST_F(NotifyServer, BadConnectionsCloseWithoutDisturbingAnother)
{
    struct Bad {
        const char* what;
        std::string bytes;
    } bads[] = {
        {"garbage", "\x16\x03\x01 this is no HTTP\r\n\r\n"},
        {"a bad header line", "POST /notify HTTP/1.1\r\nNo colon here\r\n\r\n"},
        {"a length that lies", "POST /notify HTTP/1.1\r\nContent-Length: -5\r\n\r\n"},
        {"a message larger than the session buffer",
         httpPost("/notify", std::string(40000, 'a'))},
    };
    RawTcpClient bystander = connect();
    ASSERT_TRUE(bystander.send("POST /notify HTTP/1.1\r\nContent-Length: 4\r\n\r\n"));   // its body is still to come
    for (const Bad& bad : bads) {
        RawTcpClient client = connect();
        client.send(bad.bytes);
        EXPECT_TRUE(client.closedByPeer(kWaitMs)) << bad.what;
    }
    EXPECT_EQ(0, calls.load());
    ASSERT_TRUE(bystander.send("body"));
    EXPECT_NE(std::string::npos, bystander.readUntil("X-Body: 4", kWaitMs).find("X-Body: 4"));
}

// A peer that connects and says nothing, or drips a byte now and then, loses its session
// at the idle limit; one that completes its message in time is served.
TEST_F(NotifyServer, SilentAndTricklingConnectionsAreClosedAtTheIdleLimit)
{
    RawTcpClient silent = connect();
    RawTcpClient trickling = connect();
    const auto start = std::chrono::steady_clock::now();
    const std::string request = httpPost("/notify", "slow");
    bool trickleClosed = false;
    for (size_t i = 0; i < request.size() && !trickleClosed; ++i) {
        trickling.send(request.substr(i, 1));
        trickleClosed = trickling.closedByPeer(60);
    }
    EXPECT_TRUE(trickleClosed) << "the whole message never arrived within the limit";
    EXPECT_TRUE(silent.closedByPeer(kWaitMs));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(idleLimitMs - 50));
    EXPECT_EQ(0, calls.load());
    EXPECT_TRUE(sessionsBecome(0));
}

TEST_F(NotifyServer, TheConnectionBeyondTheSessionLimitIsClosedAtOnce)
{
    // Written out, not read from the server, so a raised limit is caught as well.
    const size_t kSessionLimit = 500;
    std::vector<RawTcpClient> clients;
    for (size_t i = 0; i < kSessionLimit; ++i)
        clients.push_back(connect());
    ASSERT_TRUE(sessionsBecome(kSessionLimit));
    RawTcpClient refused = connect();
    EXPECT_TRUE(refused.closedByPeer(kWaitMs));
    EXPECT_EQ(kSessionLimit, server.sessionCount());
    // The sessions held are still served.
    ASSERT_TRUE(clients.back().send(httpPost("/notify", "ok")));
    EXPECT_NE(std::string::npos, clients.back().readUntil("X-Body: 2", kWaitMs).find("X-Body: 2"));
    clients.clear();
    EXPECT_TRUE(sessionsBecome(0));
    RawTcpClient later = connect();
    ASSERT_TRUE(later.send(httpPost("/notify", "ok")));
    EXPECT_NE(std::string::npos, later.readUntil("X-Body: 2", kWaitMs).find("X-Body: 2"));
}

// ---- Configuration -------------------------------------------------------------------------

TEST(NotifyServerConfig, ADisabledServerOpensNothing)
{
    CEventServer server;
    EXPECT_EQ(-1, server.serve(0));
    EXPECT_FALSE(server.isStarted());
    server.enableEventAlarm(true);
    EXPECT_EQ(0, server.serve(0));
    EXPECT_EQ(0, server.serve(0)) << "serving twice keeps the first listener";
    EXPECT_TRUE(server.isStarted());
}

TEST(NotifyServerConfig, HttpsServesWithTheHostsCertificateAndRefusesOneItCannotLoad)
{
    std::string cert, key;
    ASSERT_TRUE(makeSelfSignedIdentity(cert, key, "s3cret"));
    Json::Value config;
    config["EnableHTTPS"] = true;
    config["CRT"] = cert;
    config["KEY"] = "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n";
    {
        CEventServer broken;
        broken.enableEventAlarm(true);
        EXPECT_TRUE(broken.setConfig(config));
        EXPECT_EQ(-1, broken.serve(0));
    }
    CEventServer server;
    server.enableEventAlarm(true);
    // Text that is not a record changes nothing: the server stays plain HTTP.
    Json::Value whole = config;
    whole["KEY"] = key;
    const std::string text = Json::writeString(Json::StreamWriterBuilder(), whole);
    EXPECT_TRUE(server.setConfig(Json::Value(text.substr(0, text.size() - 2))));
    EXPECT_TRUE(server.setConfig(Json::Value("[1, 2]")));
    EXPECT_FALSE(server.isHttps());
    config["KEY"] = key;
    // The record as its JSON text means the same as the record.
    ASSERT_TRUE(server.setConfig(Json::Value(text), "s3cret", 6));
    EXPECT_TRUE(server.setConfig(config, "other", 5)) << "a second password is refused, the call is not";
    std::atomic<int> calls{0};
    server.addProcessor("/notify", [&](const CServerRequest& r) {
        ++calls;
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    ASSERT_EQ(0, server.serve(0));
    EXPECT_TRUE(server.isHttps());
    Zentar::SOAPFramework::CSOAPTransport transport(
        ("https://127.0.0.1:" + std::to_string(server.getListenPort()) + "/notify").c_str());
    transport.setTimeout(kWaitMs);
    const std::string body = "<Envelope/>";
    EXPECT_EQ(Zentar::SOAPFramework::kSOAPOk, transport.post(body.data(), body.size(), "application/soap+xml"));
    EXPECT_EQ(200, transport.getHttpStatus());
    EXPECT_EQ(1, calls.load());
}

} // namespace
