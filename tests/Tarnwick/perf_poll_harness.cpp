// tarnwick-poll-harness: the application model on the real scanner (lsof, ps) and, with --view, the
// popover view in a shown offscreen window, polled through the model's poll-interval seam so that many
// polls take seconds instead of hours. For measuring what polling costs over time: memory and descriptor
// growth, row-model signals, title reports and frames drawn per poll, CPU of the program and of the tools.
//
//   tarnwick-poll-harness [--polls N] [--interval MS] [--view]    N polls counted after 2 s to settle
//   tarnwick-poll-harness --startup-only     a trivial Qt Quick start (one QML rectangle, one grab)
//
// Prints "name|value" lines. Not a test: nothing is asserted. scripts/measure-runtime runs it.
#include "PortScanner.h"
#include "TarnwickModel.h"
#include "TarnwickPortListModel.h"
#include "VantreQml.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

struct Sample {
    qint64 rssKb = 0;
    qint64 hwmKb = 0;
    int threads = 0;
    int fds = 0;
    qint64 ownNs = 0; // run time of every live thread
    qint64 childTicks = 0; // cutime + cstime of reaped children
};

qint64 statusField(const QByteArray &status, const QByteArray &key)
{
    const qsizetype at = status.indexOf('\n' + key + ':');
    if (at < 0)
        return 0;
    const qsizetype from = at + key.size() + 2;
    // "VmRSS:\t  51400 kB", "Threads:\t5": the first number after the colon.
    return status.mid(from, status.indexOf('\n', from) - from).simplified().split(' ').first().toLongLong();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Sample sample()
{
    Sample s;
    const QByteArray status = '\n' + readAll(QStringLiteral("/proc/self/status"));
    s.rssKb = statusField(status, "VmRSS");
    s.hwmKb = statusField(status, "VmHWM");
    s.threads = int(statusField(status, "Threads"));
    s.fds = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs);
    for (const QString &task : tasks)
        s.ownNs += readAll(QStringLiteral("/proc/self/task/%1/schedstat").arg(task)).split(' ').first().toLongLong();
    // Fields after the parenthesised name: cutime and cstime are the 14th and 15th.
    const QByteArray stat = readAll(QStringLiteral("/proc/self/stat"));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 14)
        s.childTicks = fields.at(13).toLongLong() + fields.at(14).toLongLong();
    return s;
}

void line(const char *name, const QString &value)
{
    std::printf("%s|%s\n", name, qPrintable(value));
}

QString memory(const Sample &s)
{
    return QStringLiteral("%1 kB RSS, %2 kB HWM, %3 threads, %4 fds")
        .arg(s.rssKb)
        .arg(s.hwmKb)
        .arg(s.threads)
        .arg(s.fds);
}

int startupOnly()
{
    QQmlEngine engine;
    QQuickWindow window;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { width: 364; height: 420; color: \"white\" }", QUrl());
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
    if (!item)
        return 1;
    item->setParentItem(window.contentItem());
    window.resize(364, 420);
    window.show();
    return window.grabWindow().isNull() ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);

    int polls = 100;
    int intervalMs = 100;
    bool withView = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--startup-only"))
            return startupOnly();
        if (args[i] == QLatin1String("--view"))
            withView = true;
        else if (args[i] == QLatin1String("--polls") && i + 1 < args.size())
            polls = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--interval") && i + 1 < args.size())
            intervalMs = std::max(1, args[++i].toInt());
    }

    QTemporaryDir config;
    auto scanner = std::make_shared<PortScanner>(config.path());
    TarnwickModel model(std::nullopt, scanner);
    model.setFilterTab(1);

    QQmlEngine engine;
    VantreQml::addImportPaths(engine);
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
    if (withView) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/TarnwickPopoverView.qml")));
        view.reset(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({ { QStringLiteral("model"), QVariant::fromValue(&model) } })));
        if (!view) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(364, 420));
        window.resize(364, 420);
        window.show();
    }

    int assigned = 0;
    int titles = 0;
    int frames = 0;
    int rowInserts = 0, rowRemoves = 0, rowMoves = 0, rowChanges = 0, resets = 0;
    TarnwickPortListModel *rows = model.portList();
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, [&] { ++rowInserts; });
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, [&] { ++rowRemoves; });
    QObject::connect(rows, &QAbstractItemModel::rowsMoved, [&] { ++rowMoves; });
    QObject::connect(rows, &QAbstractItemModel::dataChanged, [&] { ++rowChanges; });
    QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(rows, &QAbstractItemModel::layoutChanged, [&] { ++resets; });
    QObject::connect(&window, &QQuickWindow::afterRendering, [&] { ++frames; });
    model.setOnUpdateTitle([&](const QString &) { ++titles; });

    // The first polls and the first two seconds settle the rows, the view's first layout and its
    // start-up motion (the list's highlight eases to its row's size); counting starts after them.
    constexpr int settlePolls = 10;
    constexpr qint64 settleMs = 2000;
    QElapsedTimer since;
    since.start();
    int settle = -1; // the poll counting starts after
    Sample first;
    int framesAtFirst = 0;
    QObject::connect(&model, &TarnwickModel::snapshotChanged, &app, [&] {
        ++assigned;
        if (settle < 0 && assigned >= settlePolls && since.elapsed() >= settleMs) {
            settle = assigned;
            first = sample();
            framesAtFirst = frames;
            rowInserts = rowRemoves = rowMoves = rowChanges = resets = 0;
            titles = 0;
        }
        if (settle >= 0 && assigned >= settle + polls)
            app.quit();
    });

    const Sample start = sample();
    model.setPollInterval(std::chrono::milliseconds(intervalMs));
    // Every poll a scan, as with the popover open: a closed popover's poll scans only on a change.
    model.setPopoverShown(true);
    model.startPolling();
    app.exec();
    // No further polls, and time for the scans still running to end and for the frame of the last
    // change: a scan in flight holds its child's pipes, which would count as descriptors.
    for (QTimer *timer : model.findChildren<QTimer *>())
        timer->stop();
    QTimer::singleShot(1000, &app, &QCoreApplication::quit);
    app.exec();
    const Sample end = sample();

    const long hz = ::sysconf(_SC_CLK_TCK);
    const int counted = assigned - settle;
    line("entries listed", QString::number(model.snapshot().entries.size()));
    line("polls counted", QStringLiteral("%1 at %2 ms, after %3 to settle").arg(counted).arg(intervalMs).arg(settle));
    line("before the first poll", memory(start));
    line("when counting starts", memory(first));
    line("after the last poll", memory(end));
    line("growth over the counted polls",
        QStringLiteral("%1 kB RSS, %2 fds, %3 threads")
            .arg(end.rssKb - first.rssKb)
            .arg(end.fds - first.fds)
            .arg(end.threads - first.threads));
    line("CPU per poll: program / lsof+ps children",
        QStringLiteral("%1 ms / %2 ms")
            .arg(double(end.ownNs - first.ownNs) / 1e6 / counted, 0, 'f', 2)
            .arg(double(end.childTicks - first.childTicks) * 1000 / double(hz) / counted, 0, 'f', 2));
    line("title reports per poll", QString::number(double(titles) / counted, 'f', 2));
    line("row signals over the counted polls",
        QStringLiteral("%1 inserts, %2 removes, %3 moves, %4 changes, %5 resets")
            .arg(rowInserts)
            .arg(rowRemoves)
            .arg(rowMoves)
            .arg(rowChanges)
            .arg(resets));
    if (withView)
        line("frames drawn over the counted polls", QString::number(frames - framesAtFirst));
    view.reset();
    return 0;
}
