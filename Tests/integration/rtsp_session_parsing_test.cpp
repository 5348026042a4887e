// The byte-level pieces of the RTSP client: the connection framer, the Authorization
// answers, addresses and Transport headers.
#include "Stream/Rtsp/RtspAuth.h"
#include "Stream/Rtsp/RtspFramer.h"
#include "Stream/Rtsp/RtspTransportHeader.h"
#include "Stream/Rtsp/RtspUrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Zentar::StreamApp;

namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Feeds text in two pieces and collects what the framer made of it.
std::string frameAll(const std::string& text, size_t split)
{
    CRtspFramer framer;
    std::string pending, out;
    for (const std::string& piece : {text.substr(0, split), text.substr(split)}) {
        pending += piece;
        for (;;) {
            size_t used = 0;
            auto r = framer.parse(bytes(pending), pending.size(), used);
            if (r == CRtspFramer::Error)
                return out + "ERROR";
            if (r == CRtspFramer::Answer)
                out += "A" + std::to_string(framer.answer().status) + "[" + framer.answer().body + "]";
            if (r == CRtspFramer::Interleaved)
                out += "I" + std::to_string(framer.channel()) + "["
                    + std::string(reinterpret_cast<const char*>(framer.payload()), framer.payloadLength()) + "]";
            if (used == 0)
                break;
            pending.erase(0, used);
        }
    }
    return out;
}

} // namespace

TEST(RtspSessionFramer, SameResultWhereverTheBytesAreSplit)
{
    using namespace std::string_literals; // the frames hold NUL bytes
    const std::string text = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 5\r\n\r\nhello"
                             "$\x01\x00\x03"
                             "abc"
                             "\r\n"
                             "RTSP/1.0 401 Unauthorized\r\nCSeq: 3\r\n\r\n"
                             "$\x00\x00\x00"s;
    const std::string expected = "A200[hello]I1[abc]A401[]I0[]";
    for (size_t split = 0; split <= text.size(); ++split)
        ASSERT_EQ(frameAll(text, split), expected) << "split at " << split;
}

TEST(RtspSessionFramer, ReadsHeadersOfAnAnswer)
{
    CRtspFramer framer;
    std::string text = "RTSP/1.0 401 Unauthorized\r\nCSeq: 7\r\nWWW-Authenticate: Digest realm=\"a\"\r\n"
                       "www-authenticate: Basic realm=\"a\"\r\nX-Long: one\r\n two\r\n\r\n";
    size_t used = 0;
    ASSERT_EQ(framer.parse(bytes(text), text.size(), used), CRtspFramer::Answer);
    EXPECT_EQ(used, text.size());
    EXPECT_EQ(framer.answer().header("cseq"), "7");
    EXPECT_EQ(framer.answer().headers_("WWW-Authenticate").size(), 2u);
    EXPECT_EQ(framer.answer().header("X-Long"), "one two");
}

TEST(RtspSessionFramer, ServerRequestIsFramedAsARequest)
{
    CRtspFramer framer;
    std::string text = "ANNOUNCE rtsp://h/x RTSP/1.0\r\nCSeq: 9\r\nContent-Length: 2\r\n\r\nab";
    size_t used = 0;
    ASSERT_EQ(framer.parse(bytes(text), text.size(), used), CRtspFramer::Answer);
    EXPECT_TRUE(framer.answer().isRequest);
    EXPECT_EQ(framer.answer().method, "ANNOUNCE");
    EXPECT_EQ(framer.answer().body, "ab");
}

TEST(RtspSessionFramer, RefusesMalformedInput)
{
    const struct {
        const char* why;
        std::string text;
    } cases[] = {
        {"binary garbage", std::string("\x17\x03\x01\x02", 4)},
        {"status code not three digits", "RTSP/1.0 20 OK\r\n\r\n"},
        {"status code with letters", "RTSP/1.0 2x0 OK\r\n\r\n"},
        {"no space in the status line", "RTSP/1.0\r\n\r\n"},
        {"lowercase start", "hello world\r\n\r\n"},
        {"header without colon", "RTSP/1.0 200 OK\r\nCSeq 1\r\n\r\n"},
        {"negative Content-Length", "RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n"},
        {"Content-Length with letters", "RTSP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n"},
        {"Content-Length beyond the limit", "RTSP/1.0 200 OK\r\nContent-Length: 999999999\r\n\r\n"},
        {"continuation before any header", "RTSP/1.0 200 OK\r\n folded\r\n\r\n"},
        {"request line without protocol", "PLAY rtsp://x\r\n\r\n"},
        {"header block over the limit", "RTSP/1.0 200 OK\r\nX: " + std::string(20000, 'a')},
        {"too many headers", "RTSP/1.0 200 OK\r\n" + [] {
             std::string h;
             for (int i = 0; i < 70; ++i)
                 h += "H" + std::to_string(i) + ": v\r\n";
             return h + "\r\n";
         }()},
    };
    for (const auto& c : cases) {
        CRtspFramer framer;
        size_t used = 0;
        EXPECT_EQ(framer.parse(bytes(c.text), c.text.size(), used), CRtspFramer::Error) << c.why;
        EXPECT_FALSE(framer.error().empty()) << c.why;
    }
}

TEST(RtspSessionFramer, WaitsForCutMessages)
{
    const std::string cuts[] = {
        "$\x01\x00",                                                // interleaved header cut
        std::string("$\x01\x00\x10", 4) + "short",                  // payload shorter than its length
        "RTSP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc",         // body cut
        "RTSP/1.0 200 OK\r\nCSeq: 1\r\n",                           // header block cut
    };
    for (const auto& text : cuts) {
        CRtspFramer framer;
        size_t used = 0;
        EXPECT_EQ(framer.parse(bytes(text), text.size(), used), CRtspFramer::NeedMore) << text;
        EXPECT_EQ(used, 0u);
    }
}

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
