// What onvif-capture writes leaves the user's network: the cleaning must catch credentials,
// serial numbers and MAC addresses wherever devices put them, keep every other byte, and
// give the same stand-in for the same value in every file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CapturePlan.h"
#include "CaptureScrubber.h"

using namespace OnvifCapture;

namespace {

std::string Answer(const std::string& body)
{
    return "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:tt=\"http://www.onvif.org/ver10/schema\"><env:Body>" +
           body + "</env:Body></env:Envelope>";
}

struct CScrubCase {
    const char* name;
    std::string body;
    std::vector<std::string> kept;      // must still be there
    std::vector<std::string> removed;   // must be gone
};

void PrintTo(const CScrubCase& c, std::ostream* os) { *os << c.name; }

class CaptureScrub : public ::testing::TestWithParam<CScrubCase> {};

TEST_P(CaptureScrub, RemovesWhatIsSecretAndKeepsTheRest)
{
    CScrubber scrubber("admin", "hunter22");
    const std::string out = scrubber.scrub(GetParam().body);
    for (const std::string& kept : GetParam().kept)
        EXPECT_NE(out.find(kept), std::string::npos) << kept << " in " << out;
    for (const std::string& removed : GetParam().removed)
        EXPECT_EQ(out.find(removed), std::string::npos) << removed << " in " << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureScrub, ::testing::Values(
    CScrubCase{"UsersAndTheirPasswords",
               Answer("<User><tt:Username>operator</tt:Username><tt:Password>oper123</tt:Password>"
                      "<tt:UserLevel>Operator</tt:UserLevel></User>"),
               {"<tt:Username>SCRUBBED-USER-1</tt:Username>", "<tt:Password>SCRUBBED-PASSWORD</tt:Password>",
                "<tt:UserLevel>Operator</tt:UserLevel>"},
               {"operator<", "oper123"}},
    CScrubCase{"CredentialsInUrls", Answer("<tt:Uri>rtsp://viewer:p%40ss@10.0.0.2:554/live?x=1</tt:Uri>"),
               {"<tt:Uri>rtsp://10.0.0.2:554/live?x=1</tt:Uri>"}, {"viewer", "p%40ss"}},
    CScrubCase{"LoginWordsInText",
               Answer("<tt:Text>admin set hunter22 for Administrator; admins: 2</tt:Text>"),
               {"SCRUBBED-USER-1 set SCRUBBED-PASSWORD for Administrator; admins: 2"}, {"hunter22"}},
    CScrubCase{"MacAddressesOfEveryShape",
               Answer("<tt:HwAddress>001A2B3C4D5E</tt:HwAddress><tt:Scope>onvif://x/MAC/00-1a-2b-3c-4d-5f</tt:Scope>"),
               {"<tt:HwAddress>020000000001</tt:HwAddress>", "/MAC/02-00-00-00-00-02<"}, {"1A2B3C", "1a-2b-3c"}},
    CScrubCase{"LookAlikesStay",
               Answer("<tt:T>12:34:56 fe80::1:2:3:4:5 00:11:22:33:44:55:66 a1b2c3d4-1111-2222-3333-444455556666"
                      "</tt:T>"),
               {"12:34:56 fe80::1:2:3:4:5 00:11:22:33:44:55:66 a1b2c3d4-1111-2222-3333-444455556666"}, {"02:00"}},
    CScrubCase{"PageThatIsNoXml",
               "<html><body>401 for admin (hunter22) at http://admin:hunter22@10.0.0.2/</body>",
               {"401 for SCRUBBED-USER-1 (SCRUBBED-PASSWORD) at http://10.0.0.2/"}, {"hunter22", "admin"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureScrubber, AnswerWithNothingSecretKeepsEveryByte)
{
    CScrubber scrubber("admin", "hunter22");
    const std::string body = Answer("<tt:Name  a='1'>Main &amp; sub</tt:Name><![CDATA[<raw>]]>\n  ");
    EXPECT_EQ(scrubber.scrub(body), body);
}

// A serial met in one answer is cleaned in every other, and each value keeps its stand-in.
TEST(CaptureScrubber, StandInsAreStableAcrossAnswers)
{
    CScrubber scrubber("admin", "hunter22");
    const std::string scopes = Answer("<tt:Scope>onvif://x/serial/SN-77001 mac 00:1a:2b:3c:4d:5e</tt:Scope>");
    const std::string info = Answer("<SerialNumber>SN-77001</SerialNumber>");
    scrubber.learn(info);
    const std::string first = scrubber.scrub(scopes);
    EXPECT_EQ(first, Answer("<tt:Scope>onvif://x/serial/SCRUBBED-SERIAL-1 mac 02:00:00:00:00:01</tt:Scope>"));
    EXPECT_EQ(scrubber.scrub(Answer("<M>00:1A:2B:3C:4D:5E 00:1a:2b:3c:4d:5f</M>")),
              Answer("<M>02:00:00:00:00:01 02:00:00:00:00:02</M>"));
    EXPECT_EQ(scrubber.scrub(info), Answer("<SerialNumber>SCRUBBED-SERIAL-1</SerialNumber>"));
    EXPECT_EQ(scrubber.scrub(first), first);   // stand-ins are never taken for values again
}

// The roles the plan finds by composing each row's request: what a row needs is read from
// the library's tables, so a wrong probe shows here as a missing or wrong kind.
TEST(CapturePlan, OnlyReadsWithTheTokensTheirRowsWrite)
{
    const std::vector<CPlannedOperation> plan = PlanCapture();
    ASSERT_FALSE(plan.empty());
    for (const CPlannedOperation& op : plan) {
        EXPECT_EQ(std::string(op.row->operation).rfind("Get", 0), 0u) << op.name();
        EXPECT_TRUE(IsCapturedOperation(op.row->operation)) << op.name();
    }
    struct {
        const char* name;
        const char* key;   // "" : no role at all
        const char* kind;
        bool required;
    } const expected[] = {
        {"device.GetSystemDateAndTime", "", "", false},
        {"media.GetProfiles", "", "", false},
        {"media.GetStreamUri", "ProfileToken", "Profile", true},
        {"media2.GetStreamUri", "ProfileToken", "Profile", true},
        {"media.GetVideoEncoderConfiguration", "VideoConfigurationToken", "VideoEncoderConfiguration", true},
        {"media.GetOSD", "OSDToken", "OSD", true},
        {"media.GetOSDs", "ConfigurationToken", "VideoSourceConfiguration", false},
        {"media2.GetAnalyticsConfigurations", "ConfigurationToken", "VideoAnalyticsConfiguration", false},
        {"media.GetCompatibleVideoEncoderConfigurations", "ProfileToken", "Profile", true},
    };
    for (const auto& e : expected) {
        const CPlannedOperation* found = nullptr;
        for (const CPlannedOperation& op : plan)
            found = op.name() == e.name ? &op : found;
        ASSERT_TRUE(found) << e.name;
        if (!*e.key) {
            EXPECT_TRUE(found->roles.empty()) << e.name;
            continue;
        }
        bool matched = false;
        for (const CTokenRole& role : found->roles)
            matched = matched || (role.key == e.key && role.kind == e.kind && role.required == e.required);
        EXPECT_TRUE(matched) << e.name;
    }
    for (const char* never : {"GetSystemBackup", "GetSystemLog", "GetSystemSupportInformation", "SetOSD"})
        EXPECT_FALSE(IsCapturedOperation(never)) << never;
}

} // namespace
