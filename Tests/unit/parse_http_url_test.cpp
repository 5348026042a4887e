// Splitting snapshot and stream addresses into host, port and path, and the Host header
// the snapshot request carries.
#include "Base/HTTPClient/HttpClient.h"
#include "Base/HTTPClient/HttpUrl.h"

#include <gtest/gtest.h>

#include <string>

TEST(ParseHttpUrl, SplitsOrRefusesEachAddress)
{
    struct Row {
        const char* url;
        int portIn;
        bool ok;
        const char* host;
        int port;
        const char* path;
    };
    // Failed rows leave host "keep", port portIn and path "/old".
    const Row rows[] = {
        {"http://192.168.1.10/onvif/snapshot?ch=1", 0, true, "192.168.1.10", 80, "/onvif/snapshot?ch=1"},
        {"http://admin:pass@192.168.1.10:8080/snap.jpg", 0, true, "192.168.1.10", 8080, "/snap.jpg"},
        {"http://us@er:p@ss@10.0.0.1/a", 0, true, "10.0.0.1", 80, "/a"},
        {"http://10.0.0.1/a@b.jpg", 0, true, "10.0.0.1", 80, "/a@b.jpg"},
        {"rtsp://10.0.0.2/Streaming/Channels/101", 0, true, "10.0.0.2", 554, "/Streaming/Channels/101"},
        {"rtsp://10.0.0.2:8554/live", 0, true, "10.0.0.2", 8554, "/live"},
        {"https://10.0.0.3/snap", 0, true, "10.0.0.3", 443, "/snap"},
        {"https://10.0.0.3:8443/snap", 0, true, "10.0.0.3", 8443, "/snap"},
        {"http://camera.local/snap.jpg", 0, true, "camera.local", 80, "/snap.jpg"},
        {"http://localhost:8080/snap.jpg", 0, true, "localhost", 8080, "/snap.jpg"},
        {"http://u:p@cam-01.example.com/s", 0, true, "cam-01.example.com", 80, "/s"},
        {"http://10.0.0.1.example/x", 0, true, "10.0.0.1.example", 80, "/x"},
        {"http://[::1]:8080/snap.jpg", 0, true, "::1", 8080, "/snap.jpg"},
        {"https://[fe80::1:2]/snap", 0, true, "fe80::1:2", 443, "/snap"},
        {"rtsp://u:p@[2001:db8::5]/live", 0, true, "2001:db8::5", 554, "/live"},
        {"http://[::ffff:10.0.0.1]", 0, true, "::ffff:10.0.0.1", 80, ""},
        {"ftp://10.0.0.3/x", 21, true, "10.0.0.3", 21, "/x"},
        {"HTTP://10.0.0.4/x", 0, true, "10.0.0.4", 80, "/x"},
        {"http://10.0.0.5", 0, true, "10.0.0.5", 80, ""},
        {"http://10.0.0.5:81", 0, true, "10.0.0.5", 81, "/old"},
        {"http://0.0.0.0:65535/", 0, true, "0.0.0.0", 65535, "/"},
        {"http://255.255.255.255/", 0, true, "255.255.255.255", 80, "/"},
        {"10.0.0.1/snap.jpg", 80, false, "", 0, ""},
        {"http://[::1/snap.jpg", 80, false, "", 0, ""},
        {"http://[::1]8080/snap.jpg", 80, false, "", 0, ""},
        {"http://[10.0.0.1]/x", 80, false, "", 0, ""},
        {"http://[::g]/x", 80, false, "", 0, ""},
        {"http://[::1]:/x", 80, false, "", 0, ""},
        {"http://::1/x", 80, false, "", 0, ""},
        {"http://-cam.local/x", 80, false, "", 0, ""},
        {"http://cam-.local/x", 80, false, "", 0, ""},
        {"http://cam_1.local/x", 80, false, "", 0, ""},
        {"http://cam..local/x", 80, false, "", 0, ""},
        {"http://cam.local./x", 80, false, "", 0, ""},
        {"http://10.0.0.256/x", 80, false, "", 0, ""},
        {"http://10.0.0/x", 80, false, "", 0, ""},
        {"http://10.0.0.1.2/x", 80, false, "", 0, ""},
        {"http://10..0.1/x", 80, false, "", 0, ""},
        {"http://10.0.0.1x/x", 80, false, "", 0, ""},
        {"http://-1.0.0.1/x", 80, false, "", 0, ""},
        {"http:///x", 80, false, "", 0, ""},
        {"http://10.0.0.1:0/x", 80, false, "", 0, ""},
        {"http://10.0.0.1:65536/x", 80, false, "", 0, ""},
        {"http://10.0.0.1:80a/x", 80, false, "", 0, ""},
        {"http://10.0.0.1:/x", 80, false, "", 0, ""},
    };
    for (const auto& row : rows) {
        std::string path = "/old", host = "keep";
        int port = row.portIn;
        EXPECT_EQ(RPC::parseHttpUrl(row.url, path, host, port), row.ok) << row.url;
        if (row.ok) {
            EXPECT_EQ(host, row.host) << row.url;
            EXPECT_EQ(port, row.port) << row.url;
            EXPECT_EQ(path, row.path) << row.url;
        } else {
            EXPECT_EQ(host, "keep") << row.url;
            EXPECT_EQ(port, row.portIn) << row.url;
            EXPECT_EQ(path, "/old") << row.url;
        }
    }
}

TEST(HttpHostHeader, PortOnlyWhenNotTheSchemesOwnAndIpv6InBrackets)
{
    const struct {
        const char* address;
        int port;
        bool tls;
        const char* value;
    } rows[] = {
        {"192.168.1.10", 80, false, "192.168.1.10"},
        {"192.168.1.10", 8080, false, "192.168.1.10:8080"},
        {"192.168.1.10", 443, false, "192.168.1.10:443"},
        {"camera.local", 443, true, "camera.local"},
        {"camera.local", 80, true, "camera.local:80"},
        {"::1", 8080, false, "[::1]:8080"},
        {"fe80::2", 80, false, "[fe80::2]"},
        {"[::1]", 8443, true, "[::1]:8443"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(RPC::hostHeaderValue(row.address, row.port, row.tls), row.value) << row.address << " " << row.port;
}
