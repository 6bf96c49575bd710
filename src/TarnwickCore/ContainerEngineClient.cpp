/*
 * Sends one HTTP request per call through libcurl and turns the outcome into a value or an error.
 * listContainers and stop build the path for the engine's API, hand it to request and judge the
 * HTTP status themselves; request fails only when it gets no complete reply. Each request has its
 * own curl handle and Sink, and the methods only read m_socket, so concurrent calls share no state
 * that changes.
 */
#include "ContainerEngineClient.h"

#include "ContainerListParser.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// libcurl's global set-up is not safe to race with itself in every build; it runs once.
void initialiseCurl()
{
    static std::once_flag once;
    // A second thread arriving during the set-up waits in call_once until it is done.
    // CURL_GLOBAL_NOTHING leaves out the TLS set-up, which plain HTTP does not need.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_NOTHING); });
}

// What collect gathers for one request. The flag tells request that the size limit ended the
// transfer, which libcurl's error code alone does not say.
struct Sink {
    QByteArray body;
    bool overflowed = false;
};

size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t bytes = size * count;
    // Checked against the room left before anything is appended, so the body never passes the
    // limit: with 33554000 of 33554432 bytes held, a piece of 432 fits and one of 433 ends the
    // transfer.
    if (qsizetype(bytes) > ContainerEngineClient::kMaxReplyBytes - sink->body.size()) {
        sink->overflowed = true;
        return 0; // makes libcurl end the transfer with CURLE_WRITE_ERROR
    }
    sink->body.append(data, qsizetype(bytes));
    return bytes;
}

QString systemText(int error)
{
    char buffer[256] = {};
    // GNU strerror_r: the text may be the returned pointer rather than the buffer.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

// The engine's own words for a refusal: both APIs answer {"message": "..."}.
QString engineMessage(const QByteArray &body)
{
    // A body that is not JSON, or has no message text, comes out as an empty string, and the
    // callers then fall back on the status number.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QString message = document.object().value(QStringLiteral("message")).toString().trimmed();
    return message.isEmpty() ? QString() : message;
}

QByteArray apiPrefix(ContainerEngineSocket::Api api)
{
    return api == ContainerEngineSocket::Api::podman ? QByteArrayLiteral("/v4.0.0/libpod") : QByteArray();
}

} // namespace

ContainerEngineClient::ContainerEngineClient(ContainerEngineSocket socket)
    : m_socket(std::move(socket))
{
    initialiseCurl();
}

TarnwickError ContainerEngineClient::failure(const QString &reason, int systemError) const
{
    // Puts the socket path into each error; systemError stays 0 when no errno is known.
    return TarnwickError::engineUnreachable(m_socket.path, reason, systemError);
}

TarnwickResult<ContainerEngineClient::Reply> ContainerEngineClient::request(
    const QByteArray &method, const QByteArray &path, std::chrono::milliseconds limit) const
{
    // The handle is freed on every return path below.
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl)
        return failure(QStringLiteral("libcurl could not start a request"));
    const QByteArray socketPath = QFile::encodeName(m_socket.path);
    // The host part is never resolved: the socket is the connection.
    const QByteArray url = QByteArrayLiteral("http://localhost") + path;
    Sink sink;
    char errorText[CURL_ERROR_SIZE] = {};
    // libcurl reads a timeout of 0 as no limit, so zero and negative limits become 1 ms.
    const long limitMs = long(std::max<qint64>(limit.count(), 1));
    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_UNIX_SOCKET_PATH, socketPath.constData());
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    // A proxy from the environment must not take a request meant for a local socket elsewhere.
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    // No SIGALRM for the time limits: other threads run beside this one.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limitMs);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limitMs);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    if (method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // The empty body is given explicitly; without it libcurl would try to read the POST data
        // through its read callback, by default from stdin.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, 0L);
    }

    const CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OPERATION_TIMEDOUT)
        return failure(QStringLiteral("timed out"));
    // Comes before the general error branch, where the same transfer would be reported as a mere
    // write error.
    if (sink.overflowed)
        return failure(QStringLiteral("the reply is larger than %1 MiB").arg(kMaxReplyBytes / (1024 * 1024)));
    if (result != CURLE_OK) {
        // The errno, where libcurl kept one, says more than its own text: a missing socket file,
        // for example, differs from a refused connection.
        long osError = 0;
        curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
        if (osError != 0)
            return failure(systemText(int(osError)), int(osError));
        // libcurl may leave the buffer empty; the general text for the code then stands in.
        return failure(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result)).trimmed());
    }
    Reply reply;
    // libcurl writes a long through this pointer, so the type of status must stay long.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(sink.body);
    return reply;
}

TarnwickResult<QList<ContainerInfo>> ContainerEngineClient::listContainers(std::chrono::milliseconds limit) const
{
    const TarnwickResult<Reply> answer = request("GET", apiPrefix(m_socket.api) + "/containers/json", limit);
    if (!answer)
        return answer.error();
    const Reply &reply = *answer;
    // The message is appended only if there is one: "the engine answered 500 (some reason)" or
    // just "the engine answered 500".
    if (reply.status != 200) {
        const QString message = engineMessage(reply.body);
        return failure(QStringLiteral("the engine answered %1%2")
                           .arg(reply.status)
                           .arg(message.isEmpty() ? QString() : QStringLiteral(" (") + message + u')'));
    }
    // The parser must match the API the path was built for. An empty optional means an unreadable
    // reply and becomes an error; an empty list is a valid answer.
    std::optional<QList<ContainerInfo>> containers = m_socket.api == ContainerEngineSocket::Api::podman
        ? ContainerListParser::parsePodman(reply.body, m_socket.path)
        : ContainerListParser::parseDocker(reply.body, m_socket.path);
    if (!containers)
        return failure(QStringLiteral("the engine's container list could not be read"));
    return *std::move(containers);
}

TarnwickResult<void> ContainerEngineClient::stop(const QString &id, bool force, std::chrono::milliseconds limit) const
{
    // An id is hexadecimal; anything else would change the path of the request.
    const QByteArray safeId = QUrl::toPercentEncoding(id);
    // For id abc without force, Docker gets /containers/abc/stop?t=10 and Podman
    // /v4.0.0/libpod/containers/abc/stop?timeout=10. With force the path ends in /kill and carries
    // no grace period.
    QByteArray path = apiPrefix(m_socket.api) + "/containers/" + safeId;
    if (force)
        path += "/kill";
    else
        path += m_socket.api == ContainerEngineSocket::Api::podman ? "/stop?timeout=" : "/stop?t=";
    if (!force)
        path += QByteArray::number(kStopGraceSeconds);
    const TarnwickResult<Reply> answer = request("POST", path, limit);
    if (!answer)
        return answer.error();
    const Reply &reply = *answer;
    // 204: done; 304: it was not running any more, which is what was asked for.
    if (reply.status == 204 || reply.status == 200 || reply.status == 304)
        return {};
    // Any other status is a failure, told in the engine's words if it sent some, otherwise by
    // number.
    const QString message = engineMessage(reply.body);
    return failure(message.isEmpty() ? QStringLiteral("the engine answered %1").arg(reply.status) : message);
}
