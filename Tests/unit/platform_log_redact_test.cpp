// Credentials masked out of log text: what is masked, what must stay readable, and values cut
// off by the end of a truncated line.
#include "Infra/LogRedact.h"

#include <gtest/gtest.h>

#include <string>

using Zentar::Infra::mayHoldSecrets;
using Zentar::Infra::redactSecrets;

namespace {

struct RedactCase {
    const char* why;
    const char* in;
    const char* out;
};

const RedactCase kCases[] = {
    // XML: the users requests and WS-Security.
    {"users request, any prefix", "<tds:User><tt:Username>bob</tt:Username><tt:Password>S3cr3t</tt:Password>",
     "<tds:User><tt:Username>bob</tt:Username><tt:Password>******</tt:Password>"},
    {"PasswordDigest is replayable", "<wsse:Password Type=\"...#PasswordDigest\">q8W/ab==</wsse:Password>"
                                     "<wsse:Nonce>bm9uY2U=</wsse:Nonce>",
     "<wsse:Password Type=\"...#PasswordDigest\">******</wsse:Password><wsse:Nonce>bm9uY2U=</wsse:Nonce>"},
    {"element without prefix, cut", "<Password>abc", "<Password>******"},
    {"empty and self-closing elements", "<Password></Password><tt:Password/>", "<Password></Password><tt:Password/>"},
    {"a flag about a password stays", "<tt:UseDerivedPassword>true</tt:UseDerivedPassword>",
     "<tt:UseDerivedPassword>true</tt:UseDerivedPassword>"},
    // JSON records, styled, compact and as text inside text.
    {"styled record", "{\n\t\"Password\" : \"S3cr3t\",\n\t\"UserName\" : \"bob\"\n}",
     "{\n\t\"Password\" : \"******\",\n\t\"UserName\" : \"bob\"\n}"},
    {"compact record, escaped quote inside", "{\"password\":\"a\\\"b\",\"x\":1}", "{\"password\":\"******\",\"x\":1}"},
    {"key password of the TLS set-up", "\"KeyPassword\" : \"k\"", "\"KeyPassword\" : \"******\""},
    {"record as text in a record", "\"{\\\"Password\\\":\\\"S3cr3t\\\"}\"", "\"{\\\"Password\\\":\\\"******\\\"}\""},
    {"value cut by the line's end", "{\"Password\" : \"S3cr", "{\"Password\" : \"******"},
    {"not a member: no colon", "\"Password\" is required", "\"Password\" is required"},
    {"flag member stays", "\"UseDerivedPassword\" : true", "\"UseDerivedPassword\" : true"},
    {"password of digits as a number", "{\"Password\" : 123456,\"Id\":7}", "{\"Password\" : ******,\"Id\":7}"},
    // Headers and digest parameters.
    {"Basic header in a dump", "GET / HTTP/1.1\r\nAuthorization: Basic Ym9iOnB3\r\nHost: x\r\n",
     "GET / HTTP/1.1\r\nAuthorization: ******\r\nHost: x\r\n"},
    {"Digest header at the end", "authorization: Digest username=\"bob\", response=\"0a1b\"",
     "authorization: ******"},
    {"proxy header", "Proxy-Authorization: Basic eDp5", "Proxy-Authorization: ******"},
    {"trace line with an equals sign", "Authorization = Digest username=\"bob\"", "Authorization = ******"},
    {"space before the colon", "AUTHORIZATION :Basic eDp5\r\n", "AUTHORIZATION :******\r\n"},
    {"the word alone stays", "authorization failed for bob", "authorization failed for bob"},
    {"digest response quoted", "username=\"bob\", response=\"6629fae4\", cnonce=\"0a4f\"",
     "username=\"bob\", response=\"******\", cnonce=\"0a4f\""},
    {"digest response as a token", "response=6629fae4,nc=1", "response=******,nc=1"},
    {"a longer word ending in response= stays", "xresponse=1", "xresponse=1"},
    // URLs.
    {"password in a stream URL", "RTSP URI: rtsp://admin:S3cr3t@10.0.0.5:554/live", "RTSP URI: rtsp://admin:******@10.0.0.5:554/live"},
    {"password with an @ in it", "http://u:p@ss@h/x", "http://u:******@h/x"},
    {"user without password stays", "rtsp://admin@10.0.0.5/live", "rtsp://admin@10.0.0.5/live"},
    {"IPv6 host stays", "http://[fe80::1]:80/onvif", "http://[fe80::1]:80/onvif"},
    {"@ after the path is not user information", "http://h:80/a@b:c", "http://h:80/a@b:c"},
    // Key material.
    {"private key body", "\"KEY\" : \"-----BEGIN PRIVATE KEY-----\\nMIIE\\n-----END PRIVATE KEY-----\\n\"",
     "\"KEY\" : \"-----BEGIN PRIVATE KEY-----******-----END PRIVATE KEY-----\\n\""},
    {"encrypted key cut off", "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF", "-----BEGIN ENCRYPTED PRIVATE KEY-----******"},
    {"certificates are public", "-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----",
     "-----BEGIN CERTIFICATE-----\nMIIC\n-----END CERTIFICATE-----"},
    // Lines without secrets come back unchanged.
    {"ordinary line", "Client[0x1], login succed! Keyword<10.0.0.5-80-0-0-0>", "Client[0x1], login succed! Keyword<10.0.0.5-80-0-0-0>"},
};

TEST(LogRedact, MasksCredentialsAndKeepsTheRest)
{
    for (const RedactCase& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(redactSecrets(c.in), c.out);
    }
}

// The quick test may only skip text in which nothing would be masked.
TEST(LogRedact, QuickTestNeverSkipsALineThatNeedsMasking)
{
    for (const RedactCase& c : kCases) {
        SCOPED_TRACE(c.why);
        const std::string in = c.in;
        if (redactSecrets(in) != in) {
            EXPECT_TRUE(mayHoldSecrets(in.data(), in.size()));
        }
    }
    const std::string plain = "rtsp[3] << 200 OK (PLAY)";
    EXPECT_FALSE(mayHoldSecrets(plain.data(), plain.size()));
    EXPECT_FALSE(mayHoldSecrets(nullptr, 0));
}

} // namespace
