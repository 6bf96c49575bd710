// The popup beside real container engines (tests/support/privdesk/engines.py starts a private dockerd and
// rootless Podman in private namespaces and runs this program there): the application's own delegate, model and
// popup host in this process, as tst_popup runs them. A container's port is its row, with its name, image, engine
// and id; Stop from the row goes through the engine and the toast names the container; a forwarder whose engine
// cannot be reached says so in its tooltip, and Stop refuses with the socket and the reason.
#include "EnginesFixture.h"
#include "PortRecords.h"
#include "TarnwickDelegate.h"
#include "TarnwickModel.h"
#include "TarnwickPortEntry.h"
#include "VantrePopoverHost.h"
#include "VantrePopupWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)
Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

#ifndef SCREENSHOT_DIR
#error "tst_containerpopup.cpp needs SCREENSHOT_DIR"
#endif

namespace {

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run run(const QStringList &command)
{
    // The engines' clients read their own configuration, not the one this program points tarnwick at.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
}

bool listens(qint64 port)
{
    return run({ QStringLiteral("lsof"), QStringLiteral("-iTCP:%1").arg(port), QStringLiteral("-sTCP:LISTEN"),
                   QStringLiteral("-t") })
               .status
        == 0;
}

// A web server that ends with status 0 on SIGTERM (the shell as pid 1 would otherwise ignore it).
QStringList politeServer()
{
    return { QStringLiteral("sh"), QStringLiteral("-c"),
        QStringLiteral("trap 'exit 0' TERM; httpd -p 8000 -h /www; while :; do sleep 1 & wait $!; done") };
}

// Starts a container of the engine whose client is `cli`, publishing `port`; its id, or "" when it did not start.
QString startContainer(const QString &cli, const QString &name, qint64 port)
{
    const Run started = run(
        QStringList { cli, QStringLiteral("run"), QStringLiteral("-d"), QStringLiteral("--name"), name,
            QStringLiteral("-p"), QStringLiteral("%1:8000").arg(port), qEnvironmentVariable("TARNWICK_TEST_IMAGE") }
        + politeServer());
    if (started.status != 0) {
        qWarning("run failed: %s", qPrintable(started.err));
        return {};
    }
    for (int i = 0; i < 100 && !listens(port); ++i)
        QThread::msleep(50);
    return started.out.trimmed();
}

QString inspect(const QString &cli, const QString &name, const QString &format)
{
    return run({ cli, QStringLiteral("inspect"), QStringLiteral("-f"), format, name }).out.trimmed();
}

QString accessibleText(QQuickItem *item, QAccessible::Text which)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(item);
    return interface ? interface->text(which) : QStringLiteral("<no accessible interface>");
}

} // namespace

class TestContainerPopup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void containerRowStopsThroughItsEngine();
    void unreachableEngineRefusesFromTheRow();

private:
    // Starts the program's delegate and shows the popup with the rows whose name or command holds `query`.
    void openPopup(const QString &query);
    QQuickItem *view() const { return m_delegate->host()->popover()->content(); }
    QQuickItem *find(const char *name) const { return view()->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    // The row of `port` on screen, or null.
    QQuickItem *rowOf(qint64 port) const;
    QQuickItem *inRow(QQuickItem *row, const char *name) const
    {
        return row->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
    void click(QQuickItem *item);

    QTemporaryDir m_home;
    std::unique_ptr<TarnwickDelegate> m_delegate;
};

void TestContainerPopup::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
    qunsetenv("DOCKER_HOST");
}

void TestContainerPopup::cleanup()
{
    m_delegate.reset();
}

void TestContainerPopup::openPopup(const QString &query)
{
    m_delegate = std::make_unique<TarnwickDelegate>();
    m_delegate->launch();
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->host(), 10000);
    TarnwickModel *model = m_delegate->model();
    model->setFilterTab(1);
    model->setQuery(query);
    m_delegate->host()->show();
}

QQuickItem *TestContainerPopup::rowOf(qint64 port) const
{
    const QQuickItem *content = find("portList")->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *child : content->childItems()) {
        const QVariant entry = child->property("entry");
        if (entry.isValid() && entry.value<TarnwickPortEntry>().port() == port)
            return child;
    }
    return nullptr;
}

void TestContainerPopup::click(QQuickItem *item)
{
    QQuickWidget *widget = m_delegate->host()->popover()->quickWidget();
    QTest::mouseClick(
        widget, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void TestContainerPopup::containerRowStopsThroughItsEngine()
{
    const QString cli = qEnvironmentVariable("TARNWICK_TEST_DOCKER_CLI");
    if (cli.isEmpty())
        QSKIP(qPrintable(qEnvironmentVariable("TARNWICK_TEST_DOCKER_UNAVAILABLE")));
    const QString name = QStringLiteral("popup-web");
    const qint64 port = 18300;
    const QString id = startContainer(cli, name, port);
    QVERIFY(!id.isEmpty());
    QVERIFY(listens(port));

    openPopup(name);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(port), 10000);
    QQuickItem *row = rowOf(port);
    // docker-proxy's IPv4 and IPv6 listeners are one row.
    QCOMPARE(find("portList")->property("count").toInt(), 1);
    const TarnwickPortEntry entry = row->property("entry").value<TarnwickPortEntry>();
    QCOMPARE(entry.containerEngine(), QStringLiteral("docker"));
    QCOMPARE(entry.containerId(), id);
    QCOMPARE(inRow(row, "processLabel")->property("text").toString(), name);
    QCOMPARE(inRow(row, "detailLabel")->property("text").toString(), qEnvironmentVariable("TARNWICK_TEST_IMAGE"));
    const QString detail
        = qEnvironmentVariable("TARNWICK_TEST_IMAGE") + QStringLiteral("\nDocker container ") + id.left(12);
    QObject *tip = row->findChild<QObject *>(QStringLiteral("commandToolTip"));
    QVERIFY(tip);
    QCOMPARE(tip->property("text").toString(), detail);
    QCOMPARE(accessibleText(row, QAccessible::Description), detail);
    QCOMPARE(
        accessibleText(row, QAccessible::Name), QStringLiteral("Port %1, %2, docker container").arg(port).arg(name));

    // How it looks, for a person to check.
    QQuickWidget *widget = m_delegate->host()->popover()->quickWidget();
    QTRY_VERIFY(widget->isVisible());
    const QString shot = QStringLiteral(SCREENSHOT_DIR "/popup-container.png");
    QVERIFY(widget->grabFramebuffer().save(shot));
    std::printf("screenshot: %s\n", qPrintable(shot));
    // The tooltip shows where the pointer rests on the name.
    QQuickItem *nameLabel = inRow(row, "processLabel");
    QTest::mouseMove(widget, QPoint(1, 1));
    QTest::mouseMove(widget, nameLabel->mapToScene(QPointF(10, nameLabel->height() / 2)).toPoint());
    QTRY_VERIFY(tip->property("visible").toBool());
    const QString tipShot = QStringLiteral(SCREENSHOT_DIR "/popup-container-tooltip.png");
    QTRY_VERIFY(widget->grabFramebuffer().save(tipShot));
    std::printf("screenshot: %s\n", qPrintable(tipShot));

    click(inRow(row, "stopButton"));
    QQuickItem *toast = find("toast");
    QTRY_COMPARE_WITH_TIMEOUT(
        toast->property("text").toString(), QStringLiteral("Stopped :%1 (%2)").arg(port).arg(name), 20000);
    QVERIFY(!m_delegate->model()->property("toastIsError").toBool());
    QCOMPARE(inspect(cli, name, QStringLiteral("{{.State.Running}}")), QStringLiteral("false"));
    // The engine stopped it politely: a signal to docker-proxy would have left it running.
    QCOMPARE(inspect(cli, name, QStringLiteral("{{.State.ExitCode}}")), QStringLiteral("0"));
    QVERIFY(!listens(port));
    run({ cli, QStringLiteral("rm"), QStringLiteral("-f"), name });
}

void TestContainerPopup::unreachableEngineRefusesFromTheRow()
{
    const QString cli = qEnvironmentVariable("TARNWICK_TEST_PODMAN_CLI");
    if (cli.isEmpty())
        QSKIP(qPrintable(qEnvironmentVariable("TARNWICK_TEST_PODMAN_UNAVAILABLE")));
    const QString name = QStringLiteral("popup-unreached");
    const qint64 port = 18310;
    QVERIFY(!startContainer(cli, name, port).isEmpty());
    QVERIFY(listens(port));
    const QString forwarder = run({ QStringLiteral("lsof"), QStringLiteral("-iTCP:%1").arg(port),
                                      QStringLiteral("-sTCP:LISTEN"), QStringLiteral("-t") })
                                  .out;

    // The test user's rootlessport holds the port; this program looks for the user's Podman socket in an empty folder.
    QTemporaryDir runtime(QStringLiteral("/tmp/tarnwick-runtime-XXXXXX"));
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    openPopup(QString::number(port));
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(port), 10000);
    QQuickItem *row = rowOf(port);
    const TarnwickPortEntry entry = row->property("entry").value<TarnwickPortEntry>();
    QVERIFY(!entry.isContainer());
    QVERIFY(entry.isForwarded());
    QCOMPARE(inRow(row, "processLabel")->property("text").toString(), QStringLiteral("rootlessport"));
    QObject *tip = row->findChild<QObject *>(QStringLiteral("commandToolTip"));
    QVERIFY(tip);
    const QString published
        = QStringLiteral("Published by a container; no container engine Tarnwick can reach says which");
    QVERIFY2(
        tip->property("text").toString().startsWith(published + u'\n'), qPrintable(tip->property("text").toString()));
    QVERIFY(accessibleText(row, QAccessible::Description).startsWith(published));

    click(inRow(row, "stopButton"));
    QQuickItem *toast = find("toast");
    const QString socket = runtime.path() + QStringLiteral("/podman/podman.sock");
    QTRY_COMPARE_WITH_TIMEOUT(toast->property("text").toString(),
        QStringLiteral("Published by a container; Tarnwick cannot reach its engine (%1: No such file or directory)\n"
                       "To enable it: systemctl --user enable --now podman.socket")
            .arg(socket),
        20000);
    QVERIFY(m_delegate->model()->property("toastIsError").toBool());
    QCOMPARE(inspect(cli, name, QStringLiteral("{{.State.Running}}")), QStringLiteral("true"));
    // Nothing was signalled: the same forwarder still holds the port.
    QCOMPARE(run({ QStringLiteral("lsof"), QStringLiteral("-iTCP:%1").arg(port), QStringLiteral("-sTCP:LISTEN"),
                     QStringLiteral("-t") })
                 .out,
        forwarder);
    qunsetenv("XDG_RUNTIME_DIR");
    run({ cli, QStringLiteral("rm"), QStringLiteral("-f"), name });
}

int main(int argc, char **argv)
{
    TestSupport::enterEnginesFixture(argc, argv);
    QApplication app(argc, argv);
    TestContainerPopup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_containerpopup.moc"
