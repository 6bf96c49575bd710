// The state file from bytes. A file that parses stores back to text that parses to the same list;
// any list the scanner can hold, read as 64-bit integers from the input, stores and loads back
// unchanged through a real file.
#include "FuzzCheck.h"
#include "PortRecords.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

// A directory of this process's own for the real-file round trip, removed when the run ends.
class ScratchDir {
public:
    ScratchDir()
    {
        // Memory-backed where there is one, so the store's fsync costs nothing.
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        m_path = QDir(base).filePath(QStringLiteral("tarnwick-fuzz-state-%1").arg(::getpid()));
    }
    ~ScratchDir() { QDir(m_path).removeRecursively(); }
    QString file() const { return QDir(m_path).filePath(QStringLiteral("state.json")); }

private:
    QString m_path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<PortState> state = PortStateFile::parse(bytes)) {
        const QByteArray encoded = PortStateFile::encode(*state);
        const std::optional<PortState> again = PortStateFile::parse(encoded);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->protectedPorts == state->protectedPorts);
        FUZZ_CHECK(PortStateFile::encode(*again) == encoded);
    }

    PortState made;
    for (size_t at = 0; at + sizeof(qint64) <= size; at += sizeof(qint64)) {
        qint64 port;
        std::memcpy(&port, data + at, sizeof port);
        made.protectedPorts.append(port);
    }
    const std::optional<PortState> decoded = PortStateFile::parse(PortStateFile::encode(made));
    FUZZ_CHECK(decoded.has_value());
    FUZZ_CHECK(decoded->protectedPorts == made.protectedPorts);

    static const ScratchDir scratch;
    const QString path = scratch.file();
    FUZZ_CHECK(PortStateFile::store(path, made).hasValue());
    FUZZ_CHECK(PortStateFile::load(path).protectedPorts == made.protectedPorts);
    return 0;
}
