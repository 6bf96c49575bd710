#include "PortStateFile.h"

#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto kProtectedPorts = "protected_ports";
constexpr int kTemporaryNameAttempts = 16;

// A JSON number that is a whole value inside the signed 64-bit range. The parser keeps
// integer literals exact; a double only counts when it has no fractional part.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QCborValue cbor = QCborValue::fromJsonValue(value);
    if (cbor.isInteger())
        return cbor.toInteger();
    const double d = value.toDouble();
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(d);
}

int closeKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    return saved;
}

// The whole file when it is a regular one of at most kMaxBytes. Opening never blocks (a FIFO with
// no writer would), and the cap holds for files whose size stat cannot tell (procfs says 0).
std::optional<QByteArray> readRegularFile(const QString &path, bool *regular = nullptr)
{
    if (regular)
        *regular = false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (regular)
        *regular = true;
    if (info.st_size > PortStateFile::kMaxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    // Room for what stat reports and one byte more, so that the end shows; grown only for a file
    // that is longer than it said, never beyond one byte over the cap.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total > PortStateFile::kMaxBytes)
                break;
            bytes.resize(std::min<qsizetype>(std::max<qsizetype>(2 * total, 4096), PortStateFile::kMaxBytes + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        total += got;
    }
    ::close(fd);
    if (total > PortStateFile::kMaxBytes)
        return std::nullopt;
    bytes.truncate(total);
    return bytes;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

namespace PortStateFile {

std::optional<PortState> parse(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonValue ports = doc.object().value(QLatin1String(kProtectedPorts));
    if (!ports.isArray())
        return std::nullopt;

    PortState state;
    const QJsonArray array = ports.toArray();
    state.protectedPorts.reserve(array.size());
    for (const QJsonValue &element : array) {
        const std::optional<qint64> port = wholeNumber(element);
        if (!port)
            return std::nullopt;
        state.protectedPorts.append(*port);
    }
    return state;
}

QByteArray encode(const PortState &state)
{
    QJsonArray ports;
    for (const qint64 port : state.protectedPorts)
        ports.append(port);
    // QJsonObject keeps its keys sorted, so the written object is too.
    const QJsonObject object { { QLatin1String(kProtectedPorts), ports } };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

PortState load(const QString &path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes)
        return {};
    return parse(*bytes).value_or(PortState {});
}

Loaded read(const QString &path)
{
    bool regular = false;
    const std::optional<QByteArray> bytes = readRegularFile(path, &regular);
    if (!bytes)
        return { {}, regular };
    std::optional<PortState> state = parse(*bytes);
    if (!state)
        return { {}, true };
    return { std::move(*state), false };
}

TarnwickResult<QString> setAside(const QString &path)
{
    const QString kept = path + QStringLiteral(".invalid");
    // rename() replaces an earlier copy in one step; the newest unreadable file is the one worth keeping.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) != 0)
        return TarnwickError::saveFailed(
            QStringLiteral("Could not move the unreadable %1 aside: %2").arg(path, qt_error_string(errno)));
    return kept;
}

TarnwickResult<void> store(const QString &path, const PortState &state)
{
    const auto fail = [](int error) { return TarnwickError::saveFailed(qt_error_string(error)); };
    const QString directory = QFileInfo(path).absolutePath();
    // A failure here shows when the temporary file cannot be made in it.
    QDir().mkpath(directory);
    const QByteArray target = QFile::encodeName(path);

    // O_EXCL never opens a file that exists, a planted link included.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = target + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && (errno != EEXIST || attempt + 1 == kTemporaryNameAttempts))
            return fail(errno);
    }
    // Keep the permissions a user gave the old file; a link's target's are not ours to copy.
    struct stat old { };
    if (::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 0777);

    // A full disk shows in write (or, on some file systems, only in fsync or close); every one is
    // checked before the rename, which is the only step that touches the old file.
    const bool written = writeAll(fd, encode(state)) && ::fsync(fd) == 0;
    if (!written) {
        const int error = closeKeepingErrno(fd);
        ::unlink(temporary.constData());
        return fail(error);
    }
    if (::close(fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(error);
    }
    // The rename itself reaches the disk with the directory.
    const int dirFd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

Stamp stamp(const QString &path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return { quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

} // namespace PortStateFile
