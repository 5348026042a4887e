#include "Infra/LogRedact.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Zentar {
namespace Infra {

const char* const kRedactedValue = "******";

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Case-insensitive search for a lower-case needle; npos when absent.
size_t findNoCase(const char* text, size_t len, const char* needle, size_t from = 0)
{
    const size_t n = std::strlen(needle);
    for (size_t i = from; i + n <= len; ++i) {
        size_t k = 0;
        while (k < n && lower(text[i + k]) == needle[k])
            ++k;
        if (k == n)
            return i;
    }
    return std::string::npos;
}

size_t findNoCase(const std::string& text, const char* needle, size_t from = 0)
{
    return findNoCase(text.data(), text.size(), needle, from);
}

bool endsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Element and member names whose value is a secret. "UseDerivedPassword" and its kind are
// flags about a password, not one, and stay readable.
bool isSecretName(const std::string& name)
{
    std::string low;
    for (char c : name)
        low += lower(c);
    if (low.compare(0, 3, "use") == 0)
        return false;
    return endsWith(low, "password") || endsWith(low, "passwd") || endsWith(low, "passphrase") ||
           low == "authorization";
}

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}

// Replaces [begin, end) with the mask when it is not empty; returns where scanning goes on.
size_t mask(std::string& text, size_t begin, size_t end)
{
    if (end <= begin)
        return begin;
    text.replace(begin, end - begin, kRedactedValue);
    return begin + std::strlen(kRedactedValue);
}

// <tt:Password>secret</tt:Password>, <Password Type="...#PasswordDigest">digest</Password>.
void maskXmlElements(std::string& text)
{
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string::npos) {
        size_t nameEnd = pos + 1;
        while (nameEnd < text.size() && (isNameChar(text[nameEnd]) || text[nameEnd] == ':'))
            ++nameEnd;
        const std::string qualified = text.substr(pos + 1, nameEnd - pos - 1);
        const size_t colon = qualified.rfind(':');
        const std::string local = colon == std::string::npos ? qualified : qualified.substr(colon + 1);
        pos = nameEnd;
        if (local.empty() || !isSecretName(local))
            continue;
        const size_t close = text.find('>', nameEnd);
        if (close == std::string::npos || text[close - 1] == '/')
            continue;
        size_t end = text.find('<', close + 1);
        if (end == std::string::npos)
            end = text.size();
        pos = mask(text, close + 1, end);
    }
}

// "Password" : "secret" in styled records and "password":"secret" in compact ones; also
// \"Password\":\"secret\" when a record travels as JSON text inside another (the notification
// server's configuration may). A password of digits may arrive as a number: masked too.
void maskJsonMembers(std::string& text)
{
    size_t pos = 0;
    while ((pos = text.find('"', pos)) != std::string::npos) {
        const bool escaped = pos > 0 && text[pos - 1] == '\\';
        const std::string quote = escaped ? "\\\"" : "\"";
        size_t nameEnd = pos + 1;
        while (nameEnd < text.size() && isNameChar(text[nameEnd]))
            ++nameEnd;
        const std::string name = text.substr(pos + 1, nameEnd - pos - 1);
        pos = nameEnd;
        if (name.empty() || text.compare(nameEnd, quote.size(), quote) != 0 || !isSecretName(name))
            continue;
        size_t p = nameEnd + quote.size();
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        if (p >= text.size() || text[p] != ':')
            continue;
        ++p;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
            ++p;
        if (p < text.size() && (std::isdigit(static_cast<unsigned char>(text[p])) || text[p] == '-')) {
            size_t end = p + 1;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                                         text[end] == '+' || text[end] == '-'))
                ++end;
            pos = mask(text, p, end);
            continue;
        }
        if (text.compare(p, quote.size(), quote) != 0)
            continue;
        const size_t begin = p + quote.size();
        size_t end = begin;
        if (escaped) {
            end = text.find(quote, begin);
        } else {
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' ? 2 : 1;
        }
        pos = mask(text, begin, std::min(end, text.size()));
    }
}

// Authorization: Basic/Digest ..., to the end of its line; Proxy-Authorization too, and the
// "Authorization = ..." and "Authorization :" forms some trace lines use. The word alone
// ("authorization failed") stays.
void maskAuthorizationHeaders(std::string& text)
{
    size_t pos = 0;
    while ((pos = findNoCase(text, "authorization", pos)) != std::string::npos) {
        size_t sep = pos + std::strlen("authorization");
        while (sep < text.size() && (text[sep] == ' ' || text[sep] == '\t'))
            ++sep;
        pos = sep;
        if (sep >= text.size() || (text[sep] != ':' && text[sep] != '='))
            continue;
        size_t begin = sep + 1;
        while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t'))
            ++begin;
        size_t end = text.find_first_of("\r\n", begin);
        pos = mask(text, begin, end == std::string::npos ? text.size() : end);
    }
}

// response="<digest>" wherever digest parameters are printed outside a header.
void maskDigestResponses(std::string& text)
{
    size_t pos = 0;
    while ((pos = findNoCase(text, "response=", pos)) != std::string::npos) {
        const bool standsAlone = pos == 0 || !isNameChar(text[pos - 1]);
        size_t begin = pos + std::strlen("response=");
        pos = begin;
        if (!standsAlone)
            continue;
        size_t end;
        if (begin < text.size() && text[begin] == '"') {
            ++begin;
            end = text.find('"', begin);
        } else {
            end = text.find_first_of(", \t\r\n", begin);
        }
        pos = mask(text, begin, end == std::string::npos ? text.size() : end);
    }
}

// scheme://user:password@host...: the user stays, it tells which account was used.
void maskUrlPasswords(std::string& text)
{
    size_t pos = 0;
    while ((pos = text.find("://", pos)) != std::string::npos) {
        const size_t begin = pos + 3;
        size_t end = text.find_first_of("/?# \t\r\n\"'<>,;", begin);
        if (end == std::string::npos)
            end = text.size();
        pos = begin;
        const size_t at = text.rfind('@', end - 1);
        if (at == std::string::npos || at < begin)
            continue;
        const size_t colon = text.find(':', begin);
        if (colon == std::string::npos || colon > at)
            continue;
        pos = mask(text, colon + 1, at);
    }
}

// -----BEGIN [ENCRYPTED ]PRIVATE KEY----- body -----END ...: the notification server's
// configuration record carries the host's TLS key.
void maskPrivateKeys(std::string& text)
{
    size_t pos = 0;
    while ((pos = text.find("-----BEGIN ", pos)) != std::string::npos) {
        const size_t markerEnd = text.find("-----", pos + std::strlen("-----BEGIN "));
        if (markerEnd == std::string::npos)
            return;
        const bool privateKey = text.substr(pos, markerEnd - pos).find("PRIVATE KEY") != std::string::npos;
        const size_t begin = markerEnd + std::strlen("-----");
        pos = begin;
        if (!privateKey)
            continue; // certificates are public
        const size_t end = text.find("-----END", begin);
        pos = mask(text, begin, end == std::string::npos ? text.size() : end);
    }
}

} // namespace

bool mayHoldSecrets(const char* text, size_t len)
{
    if (text == nullptr)
        return false;
    return std::memchr(text, '@', len) != nullptr || findNoCase(text, len, "pass") != std::string::npos ||
           findNoCase(text, len, "authorization") != std::string::npos ||
           findNoCase(text, len, "response=") != std::string::npos ||
           findNoCase(text, len, "private key") != std::string::npos;
}

std::string redactSecrets(const std::string& text)
{
    if (!mayHoldSecrets(text.data(), text.size()))
        return text;
    std::string out = text;
    maskXmlElements(out);
    maskJsonMembers(out);
    maskAuthorizationHeaders(out);
    maskDigestResponses(out);
    maskUrlPasswords(out);
    maskPrivateKeys(out);
    return out;
}

} // namespace Infra
} // namespace Zentar
