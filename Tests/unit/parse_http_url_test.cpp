// Splitting snapshot and stream addresses into host, port and path.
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
        {"https://10.0.0.3/snap", 443, true, "10.0.0.3", 443, "/snap"},
        {"ftp://10.0.0.3/x", 21, true, "10.0.0.3", 21, "/x"},
        {"HTTP://10.0.0.4/x", 0, true, "10.0.0.4", 80, "/x"},
        {"http://10.0.0.5", 0, true, "10.0.0.5", 80, ""},
        {"http://10.0.0.5:81", 0, true, "10.0.0.5", 81, "/old"},
        {"http://0.0.0.0:65535/", 0, true, "0.0.0.0", 65535, "/"},
        {"http://255.255.255.255/", 0, true, "255.255.255.255", 80, "/"},
        {"10.0.0.1/snap.jpg", 80, false, "", 0, ""},
        {"http://camera.local/snap.jpg", 80, false, "", 0, ""},
        {"http://[::1]:80/snap.jpg", 80, false, "", 0, ""},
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
