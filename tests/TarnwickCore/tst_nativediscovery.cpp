// Discovery without lsof or ps against discovery with them, on the same real listeners: the kernel's
// socket list and /proc must give entries equal to the tools' in every field and in order, under a
// UTF-8 locale and under the C locale (whose spellings of non-ASCII text differ).
#include "CoreTestSupport.h"
#include "ListenerWatch.h"
#include "PortScanner.h"
#include "ProcDiscovery.h"
#include "TestNetwork.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <memory>

using CoreTest::Listener;

namespace {

using ListenerArguments = QList<QStringList>;

// One shared pid is enough to keep an entry, since a row can stand for several processes. Order is
// kept, because the callers compare whole lists.
QList<PortEntry> entriesOf(const QList<PortEntry> &entries, const QSet<qint32> &pids)
{
    QList<PortEntry> out;
    for (const PortEntry &e : entries) {
        if (std::any_of(e.pids.cbegin(), e.pids.cend(), [&](qint32 pid) { return pids.contains(pid); }))
            out << e;
    }
    return out;
}

// Text for failure messages alone; the comparison itself uses the entries. Commands are cut to 200
// characters here because one test row has an argument of more than 4000.
QString describe(const QList<PortEntry> &entries)
{
    QStringList out;
    for (const PortEntry &e : entries)
        out << QStringLiteral("%1/%2 [%3] %4 MB dev=%5 [%6]")
                   .arg(e.port)
                   .arg(e.pid)
                   .arg(e.process)
                   .arg(e.memoryMB)
                   .arg(e.isDev)
                   .arg(e.command.size() > 200 ? e.command.left(200) + QStringLiteral("...") : e.command);
    return out.join(QLatin1Char('\n'));
}

// Sets the locale of this process and of the tools it starts from now on.
class LocaleScope {
public:
    // The old value is saved in the initialisers, before qputenv() replaces it. setlocale() with
    // "" then reads the new LC_ALL from the environment, so this process and its children agree.
    explicit LocaleScope(const QByteArray &locale)
        : m_before(qgetenv("LC_ALL"))
        , m_had(qEnvironmentVariableIsSet("LC_ALL"))
    {
        qputenv("LC_ALL", locale);
        std::setlocale(LC_ALL, "");
    }
    ~LocaleScope()
    {
        // qgetenv() gives an empty array both for an unset and for an empty variable, so m_had
        // decides whether to put the value back or to unset it.
        if (m_had)
            qputenv("LC_ALL", m_before);
        else
            qunsetenv("LC_ALL");
        std::setlocale(LC_ALL, "");
    }

private:
    QByteArray m_before;
    bool m_had;
};

} // namespace

class TestNativeDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void sameEntriesAsTheTools_data();
    void sameEntriesAsTheTools();
    void ownerThatExitsDuringTheScan();
    void withoutListenersNoEntries();

private:
    PortTools tools(bool lsof, bool ps) const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The listeners of this test are the only ones it sees, whatever else listens on the machine.
void TestNativeDiscovery::initTestCase()
{
    // A warning is enough, because the tests filter scans by the pids of their own listeners.
    if (!TestSupport::enterPrivateNetwork())
        qWarning("no private network namespace (needs root): other listeners on this machine may show");
}

void TestNativeDiscovery::init()
{
    // QTest calls init() before every test function and data row, so each starts with an empty
    // directory. tools() needs it to have run.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The system tools, with lsof or ps swapped for a path where nothing is installed.
PortTools TestNativeDiscovery::tools(bool lsof, bool ps) const
{
    PortTools t = PortTools::system();
    if (!lsof)
        t.lsof = m_dir->filePath(QStringLiteral("no-lsof"));
    if (!ps)
        t.ps = m_dir->filePath(QStringLiteral("no-ps"));
    return t;
}

void TestNativeDiscovery::sameEntriesAsTheTools_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<ListenerArguments>("listeners");
    // The second and later listeners take the first one's port (for SO_REUSEPORT).
    QTest::addColumn<bool>("sharePort");

    // Each piece is 7 + 57 = 64 characters; 64 of them with 63 blanks make 4159, passed as one
    // single argument. That is longer than a 4096-byte buffer.
    const QString longArgs = QStringList(64, QStringLiteral("--flag=") + QString(57, QLatin1Char('x'))).join(' ');
    const QStringList oddCommand { QStringLiteral("two  spaces"), QString::fromUtf8("na\u00efve \u2603 \u4e2d\u6587"),
        QStringLiteral("tab\there"), longArgs };
    for (const QByteArray &locale : { QByteArray("C.UTF-8"), QByteArray("C") }) {
        // The locale goes into the row name, so the same case run under both locales can be told
        // apart in the results.
        const auto row
            = [&](const char *name) -> QTestData & { return QTest::addRow("%s, %s", name, locale.constData()); };
        row("IPv4") << locale << ListenerArguments { {} } << false;
        row("IPv6") << locale << ListenerArguments { { "--v6" } } << false;
        row("IPv4 and IPv6 of one process") << locale << ListenerArguments { { "--v4", "--v6" } } << false;
        row("pre-fork: a master and two workers on one socket")
            << locale << ListenerArguments { { "--fork-on-usr2", "--v4", "--v6" } } << false;
        // Three listeners: two with the default family and a third with --v6, all on the port the
        // first one got.
        row("two processes share a port with SO_REUSEPORT")
            << locale << ListenerArguments { { "--reuseport" }, { "--reuseport" }, { "--reuseport", "--v6" } } << true;
        row("spaces, non-ASCII, tab and 4 KB of arguments") << locale << ListenerArguments { oddCommand } << false;
        // The kernel keeps 15 bytes of a process name, so this one becomes "a-name-longer-t".
        row("renamed: a name of 15 bytes cut from a longer one")
            << locale << ListenerArguments { { "--name", "a-name-longer-than-fifteen" } } << false;
        row("renamed: blank, backslash, tab, non-ASCII")
            << locale << ListenerArguments { { "--name", QString::fromUtf8("n \\o\tde-\u00e9") } } << false;
        row("several processes and ports")
            << locale << ListenerArguments { { "--v4", "--v6" }, {}, { "--v6", "python" }, { "--name", "node" } }
            << false;
    }
}

void TestNativeDiscovery::sameEntriesAsTheTools()
{
    QFETCH(QByteArray, locale);
    QFETCH(ListenerArguments, listeners);
    QFETCH(bool, sharePort);

    // Declared before the listeners and scanners, so it is destroyed after them and the locale
    // stays in force for the whole comparison.
    const LocaleScope scope(locale);
    std::vector<std::unique_ptr<Listener>> running;
    QSet<qint32> pids;
    // Taken by copy, because a later listener gets the port of the first appended. The first must
    // already run by then, as its port is known only after start().
    for (QStringList arguments : listeners) {
        if (sharePort && !running.empty())
            arguments << QStringLiteral("--port") << QString::number(running.front()->port());
        auto listener = std::make_unique<Listener>();
        QVERIFY(listener->start(arguments));
        pids.insert(listener->pid());
        if (arguments.contains(QStringLiteral("--fork-on-usr2"))) {
            // One signal at a time, waiting for the new child before the next: a second SIGUSR2
            // sent while the first is pending would merge with it and leave one worker too few.
            for (int worker = 1; worker <= 2; ++worker) {
                ::kill(pid_t(listener->pid()), SIGUSR2);
                QTRY_COMPARE(ProcDiscovery::childrenOf(listener->pid()).size(), worker);
            }
            // The workers hold the master's socket as well, so their pids belong to the set that
            // the scan must report.
            for (const qint32 child : ProcDiscovery::childrenOf(listener->pid()))
                pids.insert(child);
        }
        running.push_back(std::move(listener));
    }

    PortScanner withTools(m_dir->path(), tools(true, true));
    const QList<PortEntry> expected = entriesOf(withTools.scanListeningPorts(), pids);
    // Checks the reference first: the tools' scan must name exactly the started processes. Without
    // this, two empty lists would compare equal and prove nothing.
    QCOMPARE(QSet<qint32>(pids), [&] {
        QSet<qint32> listed;
        for (const PortEntry &e : expected)
            listed.unite(QSet<qint32>(e.pids.cbegin(), e.pids.cend()));
        return listed;
    }());

    for (const auto &[lsof, ps] : { std::pair(false, true), std::pair(true, false), std::pair(false, false) }) {
        PortScanner native(m_dir->path(), tools(lsof, ps));
        const QList<PortEntry> found = entriesOf(native.scanListeningPorts(), pids);
        const QByteArray what = QByteArray(lsof ? "lsof" : "no lsof") + ", " + (ps ? "ps" : "no ps");
        QVERIFY2(
            found == expected, qPrintable(what + "\nnative:\n" + describe(found) + "\ntools:\n" + describe(expected)));
    }
}

// The owners are read after the socket list: a process that ends in between is simply not listed,
// as lsof run after its end does not list it.
void TestNativeDiscovery::ownerThatExitsDuringTheScan()
{
    Listener staying, leaving;
    QVERIFY(staying.start());
    QVERIFY(leaving.start({ QStringLiteral("--v4"), QStringLiteral("--v6") }));
    const TarnwickResult<ListenerSockets> before = ListenerWatch::listeners();
    QVERIFY(before);
    // The order matters: the socket list is taken while both run, then one is killed and waited
    // for, so `before` still holds sockets whose owner has left /proc.
    leaving.stop(SIGKILL);
    QVERIFY(leaving.waitGone());

    const TarnwickResult<QList<OwnedSocket>> owned = ProcDiscovery::socketOwners(*before);
    QVERIFY(owned);
    QList<qint32> owners;
    for (const OwnedSocket &socket : *owned)
        owners << socket.pid;
    // The surviving listener must still be found, so an empty answer to a partly outdated list
    // would fail here.
    QVERIFY(owners.contains(staying.pid()));
    QVERIFY(!owners.contains(leaving.pid()));
    QVERIFY(ProcDiscovery::processTable({ leaving.pid() }).isEmpty());
    QVERIFY(!ProcDiscovery::shortName(leaving.pid()));

    // The ended pid stays in the filter, so a leftover row for it in either scan would show up as
    // a difference.
    const QSet<qint32> pids { staying.pid(), leaving.pid() };
    PortScanner withTools(m_dir->path(), tools(true, true));
    PortScanner native(m_dir->path(), tools(false, false));
    QCOMPARE(entriesOf(native.scanListeningPorts(), pids), entriesOf(withTools.scanListeningPorts(), pids));
}

void TestNativeDiscovery::withoutListenersNoEntries()
{
    // An empty socket list is a success with no owners, not an error.
    const TarnwickResult<QList<OwnedSocket>> owned = ProcDiscovery::socketOwners({});
    QVERIFY(owned);
    QVERIFY(owned->isEmpty());
    QVERIFY(ProcDiscovery::processTable({}).isEmpty());
}

QTEST_GUILESS_MAIN(TestNativeDiscovery)
#include "tst_nativediscovery.moc"
