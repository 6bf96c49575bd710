// The autostart entry against real files in a temporary XDG_CONFIG_HOME, and the written Exec
// line read back both by an unquoting routine of this test and by GLib's own launcher.
#include "VantreLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// This binary doubles as the program that the entry starts: with this variable set it does
// one job instead of running the tests ("write": enable the item; "probe:<file>": record the
// path it was started from).
constexpr char kChildVar[] = "VANTRE_LOGIN_ITEM_CHILD";

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size();
}

// The value of `key` in the [Desktop Entry] group, raw (still escaped).
QString rawValue(const QByteArray &entry, const QString &key)
{
    bool inGroup = false;
    for (const QByteArray &raw : entry.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(u'['))
            inGroup = line == u"[Desktop Entry]";
        else if (inGroup && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

// Reads an Exec value the way the Desktop Entry rules define it: key-file string escapes
// first, then the argument quoting, then "%%" as a literal percent sign.
QStringList parseExec(const QString &value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            switch (next.unicode()) {
            case 's':
                unescaped += u' ';
                break;
            case 'n':
                unescaped += u'\n';
                break;
            case 't':
                unescaped += u'\t';
                break;
            case 'r':
                unescaped += u'\r';
                break;
            case '\\':
                unescaped += u'\\';
                break;
            default:
                unescaped += u'\\';
                unescaped += next;
            }
        } else {
            unescaped += value[i];
        }
    }

    QStringList args;
    QString current;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < unescaped.size() && QStringView(u"\"`$\\").contains(unescaped[i + 1]))
                current += unescaped[++i];
            else if (c == u'"')
                quoted = false;
            else
                current += c;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            inArg = true;
            if (c == u'"')
                quoted = true;
            else
                current += c;
        }
    }
    if (inArg)
        args << current;
    for (QString &arg : args)
        arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

int childMain(const QByteArray &job)
{
    if (job == "write")
        return VantreLoginItem::setEnabled(true) ? 0 : 1;
    if (job.startsWith("probe:")) {
        const QString target = QString::fromLocal8Bit(job.mid(6));
        return writeFile(target, QCoreApplication::applicationFilePath().toUtf8()) ? 0 : 1;
    }
    return 2;
}

} // namespace

class LoginItemTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void roundTrip();
    void enableReplacesSwitchedOffEntry();
    void enableCreatesMissingDirectories();
    void relativeConfigHomeFallsBackToHome();
    void switchedOffEntries_data();
    void switchedOffEntries();
    void directoryInPlaceOfEntryIsOff();
    void execQuoting_data();
    void execQuoting();
    void entryPassesValidator();
    void oddExecutablePathStillStarts();
    void writeFailures_data();
    void writeFailures();
    void removeFailureKeepsEntry();
    void linkInPlaceOfEntryIsReplaced_data();
    void linkInPlaceOfEntryIsReplaced();
    void fullDiskKeepsTheOldEntry();
    void percentInThePathStartsThroughEnv();
    void pathThatNoEntryCarriesIsRefused();

private:
    QString autostartDir() const { return m_dir->path() + QStringLiteral("/autostart"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_savedHome;
};

void LoginItemTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_savedHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", m_dir->path().toLocal8Bit());
}

void LoginItemTest::cleanup()
{
    qputenv("HOME", m_savedHome);
    qunsetenv("XDG_CONFIG_HOME");
    if (m_dir)
        QFile::setPermissions(autostartDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

void LoginItemTest::roundTrip()
{
    const QString path = autostartDir() + QStringLiteral("/tarnwick.desktop");
    QCOMPARE(VantreLoginItem::entryPath(), path);
    QVERIFY(!VantreLoginItem::isEnabled());

    QVERIFY(VantreLoginItem::setEnabled(true));
    QVERIFY(VantreLoginItem::isEnabled());
    const QByteArray entry = readFile(path);
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    QCOMPARE(rawValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(rawValue(entry, QStringLiteral("Name")), QStringLiteral("Tarnwick"));
    QCOMPARE(rawValue(entry, QStringLiteral("X-GNOME-Autostart-enabled")), QStringLiteral("true"));
    QCOMPARE(
        parseExec(rawValue(entry, QStringLiteral("Exec"))), QStringList { QCoreApplication::applicationFilePath() });

    // Enabling twice rewrites the same entry.
    QVERIFY(VantreLoginItem::setEnabled(true));
    QCOMPARE(readFile(path), entry);

    QVERIFY(VantreLoginItem::setEnabled(false));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!VantreLoginItem::isEnabled());
    // Already off: removing what is not there succeeds.
    QVERIFY(VantreLoginItem::setEnabled(false));
}

void LoginItemTest::enableReplacesSwitchedOffEntry()
{
    QVERIFY(QDir().mkpath(autostartDir()));
    const QString path = VantreLoginItem::entryPath();
    QVERIFY(writeFile(path, "[Desktop Entry]\nType=Application\nName=Old\nExec=/old\nHidden=true\n"));
    QVERIFY(!VantreLoginItem::isEnabled());

    QVERIFY(VantreLoginItem::setEnabled(true));
    QVERIFY(VantreLoginItem::isEnabled());
    QCOMPARE(rawValue(readFile(path), QStringLiteral("Name")), QStringLiteral("Tarnwick"));
    QCOMPARE(rawValue(readFile(path), QStringLiteral("Hidden")), QString());
}

void LoginItemTest::enableCreatesMissingDirectories()
{
    const QString configHome = m_dir->path() + QStringLiteral("/not/yet");
    qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
    QVERIFY(VantreLoginItem::setEnabled(true));
    QVERIFY(QFileInfo(configHome + QStringLiteral("/autostart/tarnwick.desktop")).isFile());
}

void LoginItemTest::relativeConfigHomeFallsBackToHome()
{
    qputenv("HOME", m_dir->path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", "relative/config");
    QCOMPARE(VantreLoginItem::entryPath(), m_dir->path() + QStringLiteral("/.config/autostart/tarnwick.desktop"));
    QVERIFY(VantreLoginItem::setEnabled(true));
    QVERIFY(QFileInfo(VantreLoginItem::entryPath()).isFile());
    QVERIFY(!QFileInfo::exists(QStringLiteral("relative")));
}

void LoginItemTest::switchedOffEntries_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("enabled");

    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=/usr/bin/tarnwick\n";
    QTest::addRow("plain") << head << true;
    QTest::addRow("Hidden=true") << head + "Hidden=true\n" << false;
    QTest::addRow("Hidden=false") << head + "Hidden=false\n" << true;
    QTest::addRow("GNOME disabled") << head + "X-GNOME-Autostart-enabled=false\n" << false;
    QTest::addRow("GNOME enabled") << head + "X-GNOME-Autostart-enabled=true\n" << true;
    QTest::addRow("spaces around =") << head + "Hidden = true\n" << false;
    QTest::addRow("last value wins") << head + "Hidden=true\nHidden=false\n" << true;
    QTest::addRow("other group's Hidden") << head + "\n[Desktop Action quit]\nName=Quit\nHidden=true\n" << true;
    QTest::addRow("before the group") << "# Hidden=true\n" + head << true;
}

void LoginItemTest::switchedOffEntries()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, enabled);
    QVERIFY(QDir().mkpath(autostartDir()));
    QVERIFY(writeFile(VantreLoginItem::entryPath(), body));
    QCOMPARE(VantreLoginItem::isEnabled(), enabled);
}

void LoginItemTest::directoryInPlaceOfEntryIsOff()
{
    QVERIFY(QDir().mkpath(VantreLoginItem::entryPath()));
    QVERIFY(!VantreLoginItem::isEnabled());
    QVERIFY(!VantreLoginItem::setEnabled(true));
    // Nothing of ours to remove, and the item is off: success, and the directory stays.
    QVERIFY(VantreLoginItem::setEnabled(false));
    QVERIFY(QFileInfo(VantreLoginItem::entryPath()).isDir());
}

void LoginItemTest::execQuoting_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("entryExec"); // empty: the same as exec

    QTest::addRow("plain") << "/usr/bin/tarnwick"
                           << "/usr/bin/tarnwick" << QString();
    QTest::addRow("space") << "/opt/My Apps/tarnwick"
                           << "\"/opt/My Apps/tarnwick\"" << QString();
    QTest::addRow("quotes") << "/opt/it's \"here\"/tarnwick"
                            << "\"/opt/it's \\\\\"here\\\\\"/tarnwick\"" << QString();
    QTest::addRow("backslash") << "/opt/a\\b/tarnwick"
                               << "\"/opt/a\\\\\\\\b/tarnwick\"" << QString();
    QTest::addRow("dollar and backtick") << "/opt/$HOME/`id`/tarnwick"
                                         << "\"/opt/\\\\$HOME/\\\\`id\\\\`/tarnwick\"" << QString();
    // Desktops refuse a first word with "%%" in it, so the entry starts such a path through env.
    QTest::addRow("percent, unquoted") << "/opt/100%/tarnwick"
                                       << "/opt/100%%/tarnwick"
                                       << "/usr/bin/env \"/opt/100%%/tarnwick\"";
    QTest::addRow("percent and space") << "/opt/100 %u/tarnwick"
                                       << "\"/opt/100 %%u/tarnwick\""
                                       << "/usr/bin/env \"/opt/100 %%u/tarnwick\"";
    QTest::addRow("tab and newline") << "/opt/a\tb\nc/tarnwick"
                                     << "\"/opt/a\\tb\\nc/tarnwick\"" << QString();
    QTest::addRow("shell characters") << "/opt/a;b|c&d>e<f~g*h?i#j(k)/t"
                                      << "\"/opt/a;b|c&d>e<f~g*h?i#j(k)/t\"" << QString();
    QTest::addRow("non-ASCII") << "/opt/Überall/tarnwick"
                               << "/opt/Überall/tarnwick" << QString();
}

void LoginItemTest::execQuoting()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QFETCH(QString, entryExec);
    const QString written = VantreLoginItem::execArgument(program);
    QCOMPARE(written, exec);
    QCOMPARE(parseExec(written), QStringList { program });
    // The whole entry carries it on one line.
    if (entryExec.isEmpty())
        entryExec = exec;
    QByteArray entry;
    QString error;
    QVERIFY2(VantreLoginItem::desktopEntry(program, &entry, &error), qPrintable(error));
    QCOMPARE(rawValue(entry, QStringLiteral("Exec")), entryExec);
    QCOMPARE(parseExec(entryExec).last(), program);
}

void LoginItemTest::entryPassesValidator()
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
    QVERIFY(QDir().mkpath(autostartDir()));
    const QString path = autostartDir() + QStringLiteral("/tarnwick.desktop");
    QByteArray entry;
    QVERIFY(VantreLoginItem::desktopEntry(QStringLiteral("/opt/it's \"a\" $dir/tarnwick"), &entry, nullptr));
    QVERIFY(writeFile(path, entry));
    QProcess p;
    p.start(validator, { path });
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.readAllStandardOutput() + p.readAllStandardError(), QByteArray());
    QCOMPARE(p.exitCode(), 0);
}

// A copy of this very binary at a path with a space and quotes enables the item; the Exec it
// writes must name that copy exactly and must start it, as GLib's launcher reads it (when the
// gio tool is there) and as the Desktop Entry rules read it.
void LoginItemTest::oddExecutablePathStillStarts()
{
    const QString binDir = m_dir->path() + QStringLiteral("/my apps/it's \"odd\"");
    QVERIFY(QDir().mkpath(binDir));
    const QString program = binDir + QStringLiteral("/tst_loginitem");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));

    QProcess writer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVar), QStringLiteral("write"));
    writer.setProcessEnvironment(env);
    writer.start(program, {});
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY(VantreLoginItem::isEnabled());

    const QStringList argv = parseExec(rawValue(readFile(VantreLoginItem::entryPath()), QStringLiteral("Exec")));
    QCOMPARE(argv, QStringList { program });

    const QString probe = m_dir->path() + QStringLiteral("/started-from");
    env.insert(QString::fromLatin1(kChildVar), QStringLiteral("probe:") + probe);
    QProcess launched;
    launched.setProcessEnvironment(env);
    launched.start(argv.first(), argv.mid(1));
    QVERIFY(launched.waitForFinished(30000));
    QCOMPARE(launched.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(readFile(probe)), program);

    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio (libglib2.0-bin) is not installed; GLib's reading of the entry was not checked");
    QFile::remove(probe);
    QProcess viaGio;
    viaGio.setProcessEnvironment(env);
    viaGio.start(gio, { QStringLiteral("launch"), VantreLoginItem::entryPath() });
    QVERIFY(viaGio.waitForFinished(30000));
    QCOMPARE(viaGio.exitCode(), 0);
    // gio returns once the program is spawned; the program writes the probe a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readFile(probe)), program, 10000);
}

void LoginItemTest::writeFailures_data()
{
    QTest::addColumn<QString>("blocker"); // below the config home, made a regular file
    QTest::addColumn<QString>("configHome");

    // Root ignores permission bits, so each case puts a regular file where a directory
    // must be: the write truly fails whoever runs the test.
    QTest::addRow("autostart is a file") << "autostart"
                                         << "";
    QTest::addRow("config home is a file") << "home"
                                           << "home";
    QTest::addRow("config home below a file") << "home"
                                              << "home/sub";
}

void LoginItemTest::writeFailures()
{
    QFETCH(QString, blocker);
    QFETCH(QString, configHome);
    const QString blockerPath = m_dir->path() + u'/' + blocker;
    QVERIFY(writeFile(blockerPath, "not a directory\n"));
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + u'/' + configHome).toLocal8Bit());
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QVERIFY(!VantreLoginItem::setEnabled(true));
    QVERIFY(!VantreLoginItem::isEnabled());
    QCOMPARE(readFile(blockerPath), QByteArray("not a directory\n"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void LoginItemTest::removeFailureKeepsEntry()
{
    if (::geteuid() == 0)
        QSKIP("root may remove files from a read-only directory; run as a normal user to check this");
    QVERIFY(VantreLoginItem::setEnabled(true));
    const QByteArray entry = readFile(VantreLoginItem::entryPath());
    QVERIFY(QFile::setPermissions(autostartDir(), QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(!VantreLoginItem::setEnabled(false));
    QVERIFY(VantreLoginItem::isEnabled());
    QCOMPARE(readFile(VantreLoginItem::entryPath()), entry);
}

void LoginItemTest::linkInPlaceOfEntryIsReplaced_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::addRow("link to a file") << false;
    QTest::addRow("dangling link") << true;
}

// A planted link must not make the write land elsewhere: the link itself is replaced by the entry, and the file it
// points at (a system file, for all the writer knows) stays as it was, or is never created.
void LoginItemTest::linkInPlaceOfEntryIsReplaced()
{
    QFETCH(bool, dangling);
    QVERIFY(QDir().mkpath(autostartDir()));
    const QString target = m_dir->path() + QStringLiteral("/elsewhere.conf");
    if (!dangling)
        QVERIFY(writeFile(target, "precious = true\n"));
    QVERIFY(QFile::link(target, VantreLoginItem::entryPath()));

    QVERIFY(VantreLoginItem::setEnabled(true));
    const QFileInfo entry(VantreLoginItem::entryPath());
    QVERIFY(!entry.isSymLink());
    QVERIFY(entry.isFile());
    QVERIFY(VantreLoginItem::isEnabled());
    if (dangling)
        QVERIFY(!QFileInfo::exists(target));
    else
        QCOMPARE(readFile(target), QByteArray("precious = true\n"));
}

// A small tmpfs of the test's own as the config home, filled up: enabling again fails and reports it, and the entry
// the user had stays byte for byte (a buffered QSaveFile left a 0-byte entry here and reported success).
void LoginItemTest::fullDiskKeepsTheOldEntry()
{
    if (::geteuid() != 0)
        QSKIP("mounting a small tmpfs needs root; run as root to check a full disk");
    // A mount namespace of this thread's own, so the mount is seen by nothing else on the machine.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP(qPrintable(QStringLiteral("no private mount namespace: %1").arg(qt_error_string(errno))));
    const QString disk = m_dir->path() + QStringLiteral("/disk");
    QVERIFY(QDir().mkpath(disk));
    if (::mount("tarnwick-test", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable(QStringLiteral("mounting a tmpfs was refused: %1").arg(qt_error_string(errno))));
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    qputenv("XDG_CONFIG_HOME", disk.toLocal8Bit());

    // The entry as the user left it: switched off in their desktop's settings.
    QVERIFY(QDir().mkpath(disk + QStringLiteral("/autostart")));
    const QByteArray old = "[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=/old/tarnwick\nHidden=true\n";
    QVERIFY(writeFile(VantreLoginItem::entryPath(), old));
    {
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) { }
    }

    QVERIFY(!VantreLoginItem::setEnabled(true));
    QCOMPARE(readFile(VantreLoginItem::entryPath()), old);
    QVERIFY(!VantreLoginItem::isEnabled());
    // No half-written file left behind either.
    QCOMPARE(QDir(disk + QStringLiteral("/autostart")).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("tarnwick.desktop") });
}

// A copy of this binary below a folder with '%' in its name: GLib refuses an entry whose first word holds "%%", so
// the entry goes through env, and gio launch starts the copy with it.
void LoginItemTest::percentInThePathStartsThroughEnv()
{
    const QString binDir = m_dir->path() + QStringLiteral("/100% sure");
    QVERIFY(QDir().mkpath(binDir));
    const QString program = binDir + QStringLiteral("/tst_loginitem");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVar), QStringLiteral("write"));
    QProcess writer;
    writer.setProcessEnvironment(env);
    writer.start(program, {});
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);
    const QStringList argv = parseExec(rawValue(readFile(VantreLoginItem::entryPath()), QStringLiteral("Exec")));
    QCOMPARE(argv, (QStringList { QStringLiteral("/usr/bin/env"), program }));

    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio (libglib2.0-bin) is not installed; GLib's reading of the entry was not checked");
    const QString probe = m_dir->path() + QStringLiteral("/started-from");
    env.insert(QString::fromLatin1(kChildVar), QStringLiteral("probe:") + probe);
    QProcess viaGio;
    viaGio.setProcessEnvironment(env);
    viaGio.setProcessChannelMode(QProcess::MergedChannels);
    viaGio.start(gio, { QStringLiteral("launch"), VantreLoginItem::entryPath() });
    QVERIFY(viaGio.waitForFinished(30000));
    QVERIFY2(viaGio.exitCode() == 0, viaGio.readAll().constData());
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(readFile(probe)), program, 10000);
}

// A copy of this binary below a folder whose name is not UTF-8: no entry can name it, so enabling is refused and the
// entry that was there stays.
void LoginItemTest::pathThatNoEntryCarriesIsRefused()
{
    const QByteArray binDir = QFile::encodeName(m_dir->path()) + "/caf\xe9";
    QVERIFY(::mkdir(binDir.constData(), 0755) == 0);
    const QByteArray program = binDir + "/tst_loginitem";
    // QDir cannot name these, so the temporary folder could not remove them.
    const QString link = m_dir->path() + QStringLiteral("/via-link");
    const auto removeCopy = qScopeGuard([&] {
        QFile::remove(link);
        ::unlink(program.constData());
        ::rmdir(binDir.constData());
    });
    {
        QFile source(QCoreApplication::applicationFilePath());
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        const int fd = ::open(program.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        QCOMPARE(::close(fd), 0);
    }
    // QProcess names programs in UTF-8; an ASCII link leads to the copy, and the copy sees its real path.
    QVERIFY(::symlink(program.constData(), QFile::encodeName(link).constData()) == 0);

    QVERIFY(QDir().mkpath(autostartDir()));
    const QByteArray old = "[Desktop Entry]\nType=Application\nName=Tarnwick\nExec=/old/tarnwick\nHidden=true\n";
    QVERIFY(writeFile(VantreLoginItem::entryPath(), old));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVar), QStringLiteral("write"));
    QProcess writer;
    writer.setProcessEnvironment(env);
    writer.start(link, {});
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 1);
    QCOMPARE(readFile(VantreLoginItem::entryPath()), old);
    QString line;
    QString error;
    QVERIFY(!VantreLoginItem::execLine(QStringLiteral("/opt/a=b%/tarnwick"), &line, &error));
    QVERIFY2(error.startsWith(QStringLiteral("/opt/a=b%/tarnwick: ")), qPrintable(error));
    error.clear();
    QVERIFY(!VantreLoginItem::execLine(QStringLiteral("/opt/bell\a/tarnwick"), &line, &error));
    QVERIFY2(error.startsWith(QStringLiteral("/opt/bell\a/tarnwick: ")), qPrintable(error));
    QByteArray entry = "left over";
    QVERIFY(!VantreLoginItem::desktopEntry(QStringLiteral("/opt/bell\a/tarnwick"), &entry, nullptr));
    QVERIFY(entry.isEmpty());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The entry takes its file name and its Name= from the application, as a program sets them at start.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    const QByteArray job = qgetenv(kChildVar);
    if (!job.isEmpty())
        return childMain(job);
    LoginItemTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginitem.moc"
