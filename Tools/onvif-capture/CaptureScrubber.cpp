#include "CaptureScrubber.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "CaptureXml.h"

namespace OnvifCapture {

namespace {

// Shorter literals would replace parts of unrelated words and numbers.
constexpr size_t kMinSerial = 4;
constexpr size_t kMinPassword = 4;
constexpr size_t kMinUser = 3;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string XmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// Length of a MAC address starting at `at` (six hex pairs joined by one separator, ':' or
// '-', standing alone), or 0.
size_t MacAt(const std::string& text, size_t at)
{
    auto joins = [](char c) { return c == ':' || c == '-'; };
    if (at > 0 && (IsHex(text[at - 1]) || joins(text[at - 1])))
        return 0;
    if (at + 17 > text.size() || !joins(text[at + 2]))
        return 0;
    const char separator = text[at + 2];
    for (size_t i = 0; i < 17; ++i)
        if (i % 3 == 2 ? text[at + i] != separator : !IsHex(text[at + i]))
            return 0;
    if (at + 17 < text.size() && (IsHex(text[at + 17]) || joins(text[at + 17])))
        return 0;
    return 17;
}

// "rtsp://admin:secret@host/..." loses "admin:secret@".
std::string WithoutUrlCredentials(std::string text)
{
    for (size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", scheme + 3)) {
        const size_t start = scheme + 3;
        const size_t end = std::min(text.find_first_of("/?#<>\"' \t\r\n", start), text.size());
        const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
        if (at != std::string::npos && at >= start && at < end)
            text.erase(start, at + 1 - start);
    }
    return text;
}

struct CEdit {
    size_t begin;
    size_t end;
    std::string text;
};

} // namespace

CScrubber::CScrubber(std::string user, std::string password) : m_user(std::move(user)), m_password(std::move(password))
{
}

std::string CScrubber::placeholder(std::map<std::string, std::string>& book, const std::string& prefix,
                                   const std::string& original)
{
    auto it = book.find(original);
    if (it != book.end())
        return it->second;
    std::string made = prefix + std::to_string(book.size() + 1);
    book[original] = made;
    return made;
}

std::string CScrubber::macPlaceholder(const std::string& mac)
{
    std::string digits;
    for (char c : mac)
        if (IsHex(c))
            digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (m_issuedMacs.count(digits))
        return mac;   // one of ours, met again in a later pass
    const std::string number = placeholder(m_macs, "", digits);
    const unsigned n = static_cast<unsigned>(std::stoul(number));
    const char separator = mac.find(':') != std::string::npos ? ':' : mac.find('-') != std::string::npos ? '-' : 0;
    char text[32];
    if (separator)
        std::snprintf(text, sizeof text, "02%c00%c00%c00%c%02x%c%02x", separator, separator, separator, separator,
                      (n >> 8) & 0xff, separator, n & 0xff);
    else
        std::snprintf(text, sizeof text, "02000000%02x%02x", (n >> 8) & 0xff, n & 0xff);
    char issued[16];
    std::snprintf(issued, sizeof issued, "02000000%02x%02x", (n >> 8) & 0xff, n & 0xff);
    m_issuedMacs.insert(issued);
    return text;
}

void CScrubber::learn(const std::string& body)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(body.data(), body.size()))
        return;
    for (pugi::xpath_node found : doc.select_nodes("//*[local-name()='SerialNumber']")) {
        const std::string serial = Trimmed(found.node().text().get());
        if (serial.size() >= kMinSerial)
            placeholder(m_serials, kSerialPlaceholderPrefix, serial);
    }
}

std::string CScrubber::scrubPatterns(std::string text)
{
    // Longest first, so a serial that contains another is replaced whole.
    std::vector<std::pair<std::string, std::string>> serials(m_serials.begin(), m_serials.end());
    std::sort(serials.begin(), serials.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [serial, stand] : serials)
        text = ReplaceAll(text, serial, stand);
    for (size_t i = 0; i < text.size(); ++i)
        if (size_t n = MacAt(text, i)) {
            const std::string stand = macPlaceholder(text.substr(i, n));
            text.replace(i, n, stand);
            i += stand.size() - 1;
        }
    return WithoutUrlCredentials(std::move(text));
}

std::string CScrubber::scrubText(const std::string& text)
{
    std::string out = text;
    if (m_password.size() >= kMinPassword) {
        out = ReplaceAll(out, m_password, kPasswordPlaceholder);
        out = ReplaceAll(out, XmlEscaped(m_password), kPasswordPlaceholder);
    }
    if (m_user.size() < kMinUser)
        return out;
    // The user name as a word of its own: "admin" in "user admin logged in", not in "Administrator".
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (size_t at = out.find(m_user); at != std::string::npos; at = out.find(m_user, at + 1)) {
        const size_t end = at + m_user.size();
        if ((at > 0 && isWord(out[at - 1])) || (end < out.size() && isWord(out[end])))
            continue;
        const std::string stand = placeholder(m_users, kUserPlaceholderPrefix, m_user);
        out.replace(at, m_user.size(), stand);
        at += stand.size() - 1;
    }
    return out;
}

std::string CScrubber::scrub(const std::string& body)
{
    learn(body);
    pugi::xml_document doc;
    // UTF-8 as stored, so node offsets are offsets into the body itself.
    if (!doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8))
        return scrubPatterns(scrubText(body));
    std::vector<CEdit> edits;
    struct CWalker : pugi::xml_tree_walker {
        const std::string* body;
        std::vector<CEdit>* edits;
        CScrubber* self;
        bool for_each(pugi::xml_node& node) override
        {
            const bool cdata = node.type() == pugi::node_cdata;
            if ((node.type() != pugi::node_pcdata && !cdata) || node.offset_debug() < 0)
                return true;
            const size_t begin = static_cast<size_t>(node.offset_debug());
            const size_t end = std::min(body->find(cdata ? "]]>" : "<", begin), body->size());
            const std::string raw = body->substr(begin, end - begin);
            const std::string element = Lower(LocalName(node.parent()));
            std::string text = raw;
            if (Trimmed(raw).empty())
                return true;
            if (element == "password")
                text = kPasswordPlaceholder;
            else if (element == "username")
                text = self->placeholder(self->m_users, kUserPlaceholderPrefix, Trimmed(raw));
            else if (element == "serialnumber")
                text = self->placeholder(self->m_serials, kSerialPlaceholderPrefix, Trimmed(raw));
            else if (element == "hwaddress" || element == "macaddress" || element == "mac")
                text = self->macPlaceholder(Trimmed(raw));
            else
                text = self->scrubText(raw);
            if (text != raw)
                edits->push_back({begin, end, text});
            return true;
        }
    } walker;
    walker.body = &body;
    walker.edits = &edits;
    walker.self = this;
    doc.traverse(walker);
    std::string out = body;
    std::sort(edits.begin(), edits.end(), [](const CEdit& a, const CEdit& b) { return a.begin > b.begin; });
    for (const CEdit& edit : edits)
        out.replace(edit.begin, edit.end - edit.begin, edit.text);
    return scrubPatterns(std::move(out));
}

} // namespace OnvifCapture
