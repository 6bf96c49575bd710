// Where the kernel refuses the listener watch, every poll is a full scan, one at a time, and what the
// scans find still reaches the title. The refusal is real: a seccomp filter makes socket(AF_NETLINK)
// fail with EPERM for this whole process, as a sandbox or a hardened kernel does.
#include "ListenerWatch.h"
#include "ModelTestSupport.h"
#include "PortScanner.h"
#include "TarnwickModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono_literals;
using ModelTest::Listener;

namespace {

#if defined(__x86_64__)
constexpr quint32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr quint32 kArch = AUDIT_ARCH_AARCH64;
#else
constexpr quint32 kArch = 0;
#endif

// socket(AF_NETLINK, ...) fails with EPERM in every thread of the process and in its children.
bool refuseNetlink()
{
    if (!kArch)
        return false;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_NETLINK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program { static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter };
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

} // namespace

class ModelPollFallbackTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyPollScansOneAtATime();
};

void ModelPollFallbackTest::initTestCase()
{
    QVERIFY(ListenerWatch::listeners());
    if (!refuseNetlink())
        QSKIP("seccomp filters are not available here");
    QVERIFY(!ListenerWatch::listeners());
}

void ModelPollFallbackTest::everyPollScansOneAtATime()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    TarnwickModel model(std::nullopt, std::make_shared<PortScanner>(dir.filePath(QStringLiteral("state"))));
    model.setFilterTab(1);
    model.setPollInterval(30ms);
    QSignalSpy scans(&model, &TarnwickModel::scanStarted);
    QSignalSpy assigned(&model, &TarnwickModel::snapshotChanged);
    int overlaps = 0;
    connect(&model, &TarnwickModel::scanStarted, this, [&] { overlaps += assigned.count() < scans.count() - 1; });
    model.startPolling();
    QTRY_VERIFY_WITH_TIMEOUT(scans.count() >= 6, 20000);
    QCOMPARE(overlaps, 0);

    // And what the scans find reaches the model: a new listener shows up with no refresh asked for.
    Listener listener;
    QVERIFY(listener.start());
    QTRY_VERIFY_WITH_TIMEOUT(ModelTest::findPid(model.snapshot(), listener.pid()), 20000);
    qunsetenv("XDG_CONFIG_HOME");
}

QTEST_MAIN(ModelPollFallbackTest)
#include "tst_modelpollfallback.moc"
