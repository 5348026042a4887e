// The byte-level pieces of the RTSP client: the Authorization answers, addresses and
// Transport headers.
#include "Stream/Rtsp/RtspAuth.h"
#include "Stream/Rtsp/RtspTransportHeader.h"
#include "Stream/Rtsp/RtspUrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Zentar::StreamApp;

TEST(RtspSessionAuth, DigestAnswerMatchesTheRfc2617Example)
{
    CRtspAuth auth;
    auth.setCredentials("Mufasa", "Circle Of Life");
    auth.setNonceSource([] { return std::string("0a4f113b"); });
    ASSERT_TRUE(auth.takeChallenge({"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                                    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                                    "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""}));
    std::string header = auth.authorization("GET", "/dir/index.html");
    EXPECT_NE(header.find("response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos) << header;
    EXPECT_NE(header.find("nc=\"00000001\""), std::string::npos);
    EXPECT_NE(header.find("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""), std::string::npos);
    // The nonce count goes up with every request under the same challenge.
    EXPECT_NE(auth.authorization("GET", "/dir/index.html").find("nc=\"00000002\""), std::string::npos);
}

TEST(RtspSessionAuth, ChoosesTheSchemeTheServerOffers)
{
    const struct {
        const char* why;
        std::vector<std::string> challenges;
        const char* prefix; // of the Authorization value; "" = refused
    } cases[] = {
        {"digest preferred over basic", {"Basic realm=\"x\"", "Digest realm=\"x\", nonce=\"n\""}, "Digest "},
        {"basic alone", {"Basic realm=\"cam\""}, "Basic dXNlcjpwYXNz"},
        {"digest without nonce", {"Digest realm=\"x\""}, ""},
        {"digest with SHA-256 only", {"Digest realm=\"x\", nonce=\"n\", algorithm=SHA-256"}, "Digest "},
        {"qop auth-int only", {"Digest realm=\"x\", nonce=\"n\", qop=\"auth-int\""}, "Digest "},
        {"digest with an unknown algorithm", {"Digest realm=\"x\", nonce=\"n\", algorithm=SHA-512"}, ""},
        {"unknown scheme", {"Negotiate abc"}, ""},
        {"no challenge", {}, ""},
    };
    for (const auto& c : cases) {
        CRtspAuth auth;
        auth.setCredentials("user", "pass");
        bool ok = auth.takeChallenge(c.challenges);
        EXPECT_EQ(ok, c.prefix[0] != 0) << c.why;
        if (ok) {
            EXPECT_EQ(auth.authorization("DESCRIBE", "rtsp://h/x").compare(0, strlen(c.prefix), c.prefix), 0) << c.why;
        }
    }
}

TEST(RtspSessionAuth, DigestWithoutQopUsesTheOldForm)
{
    // RFC 2069: response = MD5(HA1:nonce:HA2), no nc/cnonce.
    CRtspAuth auth;
    auth.setCredentials("admin", "12345");
    ASSERT_TRUE(auth.takeChallenge({"Digest realm=\"IP Camera\", nonce=\"abc\""}));
    std::string header = auth.authorization("DESCRIBE", "rtsp://10.0.0.1/s");
    EXPECT_EQ(header.find("cnonce"), std::string::npos);
    EXPECT_EQ(header.find("qop"), std::string::npos);
    EXPECT_NE(header.find("uri=\"rtsp://10.0.0.1/s\""), std::string::npos);
}

TEST(RtspSessionUrl, SplitsAddresses)
{
    const struct {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* path;
        const char* user;
        const char* request;
    } cases[] = {
        {"rtsp://10.0.0.5/onvif/live?x=1", true, "10.0.0.5", 554, "/onvif/live?x=1", "", "rtsp://10.0.0.5/onvif/live?x=1"},
        {"rtsp://admin:p%40ss@cam:8554/s", true, "cam", 8554, "/s", "admin", "rtsp://cam:8554/s"},
        {"rtsp://[::1]:1554/a", true, "::1", 1554, "/a", "", "rtsp://[::1]:1554/a"},
        {"rtsp://host", true, "host", 554, "/", "", "rtsp://host"},
        {"rtsp://:554/a", false, "", 0, "", "", ""},
        {"rtsp://h:0/a", false, "", 0, "", "", ""},
        {"rtsp://h:99999/a", false, "", 0, "", "", ""},
        {"rtsp://h:12ab/a", false, "", 0, "", "", ""},
        {"no scheme", false, "", 0, "", "", ""},
    };
    for (const auto& c : cases) {
        CRtspUrl url;
        ASSERT_EQ(url.parse(c.url), c.ok) << c.url;
        if (!c.ok)
            continue;
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
        EXPECT_EQ(url.user, c.user) << c.url;
        EXPECT_EQ(url.requestUrl(), c.request) << c.url;
    }
    CRtspUrl withPassword;
    ASSERT_TRUE(withPassword.parse("rtsp://admin:p%40ss@cam:8554/s"));
    EXPECT_EQ(withPassword.password, "p@ss");
}

TEST(RtspSessionUrl, ResolvesControlAttributes)
{
    EXPECT_EQ(resolveControl("rtsp://h/s/", "trackID=1"), "rtsp://h/s/trackID=1");
    EXPECT_EQ(resolveControl("rtsp://h/s", "trackID=1"), "rtsp://h/s/trackID=1");
    EXPECT_EQ(resolveControl("rtsp://h/s", "*"), "rtsp://h/s");
    EXPECT_EQ(resolveControl("rtsp://h/s", "rtsp://other/t"), "rtsp://other/t");
}

TEST(RtspSessionTransport, ParsesServerAnswers)
{
    CRtspTransportHeader t;
    ASSERT_TRUE(t.parse("RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971;source=10.0.0.2;ssrc=1A2B"));
    EXPECT_FALSE(t.tcp);
    EXPECT_EQ(t.serverPort[0], 6970);
    EXPECT_EQ(t.serverPort[1], 6971);
    EXPECT_EQ(t.source, "10.0.0.2");
    ASSERT_TRUE(t.parse("RTP/AVP/TCP;unicast;interleaved=4-5"));
    EXPECT_TRUE(t.tcp);
    EXPECT_EQ(t.interleaved[0], 4);
    ASSERT_TRUE(t.parse("RTP/AVP;multicast;destination=239.1.2.3;port=40000-40001;ttl=8"));
    EXPECT_TRUE(t.multicast);
    EXPECT_EQ(t.destination, "239.1.2.3");
    EXPECT_EQ(t.port[0], 40000);

    const char* bad[] = {"RAW/RAW/UDP;unicast", "RTP/AVP/TCP;interleaved=300-301", "RTP/AVP;client_port=-1",
                         "RTP/AVP;server_port=70000-70001", "RTP/AVP;client_port=1-2-3"};
    for (const char* text : bad)
        EXPECT_FALSE(t.parse(text)) << text;
}
