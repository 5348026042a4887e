// stream: live video of a channel's stream through the host's stream-source interface,
// or of any RTSP address through the platform's RTSP session, with a live status line and
// the elementary stream written to a file on request.
#include <memory>

#include "CliOutput.h"
#include "Commands.h"
#include "IStreamSource.h"
#include "Infra/LastError.h"
#include "Stream/Media/SvrMediaFrame.h"
#include "Stream/Rtsp/MsgHandler.h"
#include "Stream/Rtsp/RtspClientSession.h"
#include "Stream/Rtsp/RtspClientTypes.h"
#include "StreamRecorder.h"

namespace OnvifCli {

namespace {

using namespace Zentar::StreamApp;

struct TransportRow {
    const char* name;
    int hostPlain;       // the host's transport number on an HTTP login
    int hostEncrypted;   // ... on an HTTPS login
    int sessionKind;     // the RTSP session's own kind, for --url
};

const TransportRow kTransports[] = {
    {"tcp", 0, 0, kRtspTransTcp},
    {"udp", 1, 1, kRtspTransUdp},
    {"multicast", 3, 3, kRtspTransMulticast},
    {"http", 4, 5, kRtspTransHttp},
};

const TransportRow* findTransport(const std::string& name)
{
    for (const TransportRow& row : kTransports) {
        if (name == row.name)
            return &row;
    }
    return nullptr;
}

std::string endedSentence(uint32_t code, const std::string& what, double seconds)
{
    if (code == 0x10090191)
        return "The device refused the credentials for " + what + " (error 0x10090191).";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return "The stream " + what + " ended after " + text + " s.";
}

CommandResult finish(CStreamRecorder& recorder, bool complete, double seconds, const std::string& what, uint32_t code)
{
    CommandResult r;
    r.data = recorder.summary(seconds);
    r.data["Address"] = what;
    const bool audioOnly = r.data["AudioOnly"].asBool();
    if (!complete || (r.data["Frames"].asInt64() == 0 && !audioOnly)) {
        r.error = complete ? "No video arrived from " + what + " in " + std::to_string(static_cast<int>(seconds)) + " s."
                           : endedSentence(code, what, seconds);
        return r;
    }
    const std::string counted = audioOnly ? std::to_string(r.data["AudioFrames"].asInt64()) + " audio frames"
                                          : std::to_string(r.data["Frames"].asInt64()) + " frames, " +
                                                std::to_string(r.data["Bytes"].asInt64()) + " bytes";
    r.text = "  " + CStreamRecorder::statusText(r.data) + "\n  " + counted +
             (r.data.isMember("File") ? " written to " + r.data["File"].asString() : "") + "\n";
    r.ok = true;
    return r;
}

// Notifications of a bare RTSP session: play once described, remember an error.
class CUrlSessionHandler : public CMsgHandler {
public:
    CUrlSessionHandler(CStreamRecorder& recorder) : m_recorder(recorder) {}
    void setSession(CRtspClientSession::Ptr session) { m_session = std::move(session); }
    int handle_message(long, int type, long attach) override
    {
        if (type == kRtspMsgReady && m_session) {
            m_session->play(-1);
        } else if (type == kRtspMsgError) {
            m_error = static_cast<uint32_t>(attach);
            m_recorder.onFrame(Zentar::Stream::CMediaFrame());
        }
        return 0;
    }
    uint32_t error() const { return m_error.load(); }

private:
    CStreamRecorder& m_recorder;
    CRtspClientSession::Ptr m_session;
    std::atomic<uint32_t> m_error{0};
};

// "rtsp://user:pass@host/path" -> credentials and the address without them.
void splitUserInfo(std::string& url, std::string& user, std::string& password)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return;
    const size_t authorityEnd = url.find('/', schemeEnd + 3);
    const size_t at = url.rfind('@', authorityEnd);
    if (at == std::string::npos || at < schemeEnd)
        return;
    const std::string info = url.substr(schemeEnd + 3, at - schemeEnd - 3);
    const size_t colon = info.find(':');
    user = info.substr(0, colon);
    password = colon == std::string::npos ? "" : info.substr(colon + 1);
    url.erase(schemeEnd + 3, at - schemeEnd - 2);
}

} // namespace

CommandResult runStream(CCliHost& host, const StreamArgs& args)
{
    CommandResult r;
    const TransportRow* row = findTransport(args.transport);
    if (!row) {
        r.error = "The transport \"" + args.transport + "\" is not one of tcp, udp, multicast, http.";
        return r;
    }
    Zentar::Component::StreamRequest request;
    request.channel = args.channel;
    request.streamType = args.stream;
    request.transportProtocol = host.serverInfo().https ? row->hostEncrypted : row->hostPlain;
    request.encryption = host.serverInfo().https ? 1 : 0;
    Zentar::Stream::IStreamSource* source = host.client()->getIStreamSource(request);
    if (!source) {
        r.error = CCliHost::explainError(Zentar::Infra::getLastError(), host.deviceLabel());
        return r;
    }
    const std::string what = "channel " + std::to_string(args.channel) + " stream " + std::to_string(args.stream) +
                             " (" + args.transport + ")";
    CStreamRecorder recorder(args.outPath, args.statusLines);
    if (!recorder.openOutput(&r.error))
        return r;
    CStopwatch watch;
    if (!source->start(&recorder)) {
        uint32_t code = 0;
        source->getError(code);
        r.error = "The stream of " + what + " could not be opened on " + host.deviceLabel() +
                  (code ? " (error " + std::to_string(code) + ")." : " (see the log for the device's answer).");
        return r;
    }
    const bool complete = recorder.run(args.seconds);
    source->stop(&recorder);
    uint32_t code = 0;
    source->getError(code);
    return finish(recorder, complete, watch.ms() / 1000.0, what, code);
}

CommandResult runStreamUrl(const CliOptions& options, const StreamArgs& args)
{
    CommandResult r;
    const TransportRow* row = findTransport(args.transport);
    if (!row) {
        r.error = "The transport \"" + args.transport + "\" is not one of tcp, udp, multicast, http.";
        return r;
    }
    std::string url = args.url;
    std::string user = options.user;
    std::string password = options.password;
    splitUserInfo(url, user, password);
    CStreamRecorder recorder(args.outPath, args.statusLines);
    if (!recorder.openOutput(&r.error))
        return r;
    CUrlSessionHandler handler(recorder);
    CRtspClientSession::Ptr session = CRtspClientSession::create(row->sessionKind);
    if (!session) {
        r.error = "The RTSP client could not be created.";
        return r;
    }
    handler.setSession(session);
    session->setAuthorization(user, password);
    session->attachDataProc(1, [&recorder](int, Zentar::StreamSvr::CMediaFrame& frame) {
        recorder.onFrame(frame.getPacket());
    });
    CStopwatch watch;
    if (session->init(url, handler.GetID(), 0, true, nullptr) < 0) {
        r.error = "The address " + url + " is not an RTSP address the client can open.";
        return r;
    }
    const bool complete = recorder.run(args.seconds);
    session->detachDataProc(1);
    session->close();
    handler.Close();
    return finish(recorder, complete, watch.ms() / 1000.0, url, handler.error());
}

} // namespace OnvifCli
