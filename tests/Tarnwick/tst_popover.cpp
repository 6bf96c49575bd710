// The whole popover on a model: header, search, tabs, toast line, list area and empty states, the settings
// swap and the keyboard, on fixed snapshots; then every row action end to end, against real listener
// processes, the real lsof/ps/kill, a real state file, clipboard and login item in temporary directories.
#include "TarnwickIdentity.h"
#include "TestListener.h"
#include "TestScript.h"
#include "ViewsTestSupport.h"

#include "PortScanner.h"
#include "TarnwickModel.h"
#include "VantreStyle.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <csignal>
#include <sys/types.h>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)
Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

using TestSupport::writeScript;
using ViewsTest::entry;
using ViewsTest::Scene;
using ViewsTest::shown;

namespace {

const QColor secondary = VantreStyle::secondaryLabel(VantreScheme::light);

PortSnapshot snapshotOf(const QList<PortEntry> &entries)
{
    PortSnapshot snapshot;
    snapshot.entries = entries;
    for (const PortEntry &e : entries)
        if (e.isProtected)
            snapshot.protectedPorts << e.port;
    return snapshot;
}

// `dev` development servers on 3000, 3001, ... and `other` other listeners on 6000, 6001, ...
PortSnapshot counted(int dev, int other)
{
    QList<PortEntry> entries;
    for (int i = 0; i < dev; ++i)
        entries << entry(3000 + i, 4000 + i, "node", 50 + i, true);
    for (int i = 0; i < other; ++i)
        entries << entry(6000 + i, 7000 + i, "java", 80 + i, false);
    return snapshotOf(entries);
}

// A model on its own scanner and state file, whose toasts stay until the test replaces them.
struct Fixture {
    explicit Fixture(std::optional<PortSnapshot> preview, PortTools tools = PortTools::system(),
        QList<qint64> lockedInStateFile = {})
    {
        if (!lockedInStateFile.isEmpty())
            PortStateFile::store(QDir(config.path()).filePath("state.json"), PortState { lockedInStateFile });
        model = std::make_unique<TarnwickModel>(
            std::move(preview), std::make_shared<PortScanner>(config.path(), std::move(tools)));
        model->setDeferral([](std::chrono::milliseconds, std::function<void()>) {});
    }

    bool show()
    {
        return scene.load(QStringLiteral("TarnwickPopoverView.qml"),
            { { QStringLiteral("model"), QVariant::fromValue(model.get()) } });
    }

    QQuickItem *find(const char *name) const { return scene.find(QString::fromLatin1(name)); }
    QString text(const char *name) const { return find(name)->property("text").toString(); }
    QQuickItem *list() const { return find("portList"); }

    // The delegate that shows `port`, or null.
    QQuickItem *row(qint64 port) const
    {
        QQuickItem *view = list();
        const QQuickItem *content = view->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *child : content->childItems()) {
            const QVariant value = child->property("entry");
            if (value.isValid() && value.value<TarnwickPortEntry>().port() == port)
                return child;
        }
        return nullptr;
    }

    QQuickItem *inRow(qint64 port, const char *name) const
    {
        QQuickItem *r = row(port);
        return r ? r->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
    }

    QTemporaryDir config;
    std::unique_ptr<TarnwickModel> model;
    Scene scene;
};

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

// Sees whether an Escape press reaches the item it is installed on, letting it pass.
class EscapeSeen : public QObject {
public:
    explicit EscapeSeen(bool *reached)
        : m_reached(reached)
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            *m_reached = true;
        return false;
    }

private:
    bool *m_reached;
};

} // namespace

class PopoverViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // The login item and every default path stay inside the test.
        TarnwickIdentity::apply();
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toLocal8Bit());
    }

    void header_data()
    {
        QTest::addColumn<int>("dev");
        QTest::addColumn<int>("other");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QColor>("dot");
        QTest::addRow("none") << 0 << 3 << "0 active dev ports" << secondary;
        QTest::addRow("one") << 1 << 2 << "1 active dev port" << VantreStyle::green();
        QTest::addRow("two") << 2 << 0 << "2 active dev ports" << VantreStyle::green();
    }

    void header()
    {
        QFETCH(int, dev);
        QFETCH(int, other);
        QFETCH(QString, subtitle);
        QFETCH(QColor, dot);

        Fixture f(counted(dev, other));
        QVERIFY(f.show());
        QCOMPARE(f.find("header")->property("title").toString(), QStringLiteral("Tarnwick"));
        QCOMPARE(f.find("header")->property("subtitle").toString(), subtitle);
        QCOMPARE(ViewsTest::hex(ViewsTest::colorOf(f.find("header"), "dotColor")), ViewsTest::hex(dot));

        // The count is the whole snapshot's, whatever the tab and the search hide.
        f.model->setFilterTab(1);
        f.model->setQuery("no such thing");
        QCOMPARE(f.find("header")->property("subtitle").toString(), subtitle);
        QCOMPARE(f.text("emptyMessage"), QStringLiteral("No matching ports"));
    }

    void emptyStates_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("elsewhere"); // the line that points at the All tab, "" for none
        // Three listeners, none of them a development server.
        QTest::addRow("dev tab, no search") << 0 << "" << 0 << "No development servers"
                                            << "3 listening on All";
        QTest::addRow("dev tab, spaces") << 0 << "   " << 0 << "No development servers match"
                                         << "3 on All";
        QTest::addRow("dev tab, a query All finds") << 0 << "java" << 0 << "No development servers match"
                                                    << "3 on All";
        QTest::addRow("dev tab, a port on All") << 0 << ":6001" << 0 << "No development servers match"
                                                << "1 on All";
        QTest::addRow("dev tab, a query nothing finds") << 0 << "zzz" << 0 << "No development servers match"
                                                        << "";
        QTest::addRow("all tab, no match") << 1 << "zzz" << 0 << "No matching ports"
                                           << "";
        QTest::addRow("all tab, spaces list all") << 1 << "   " << 3 << ""
                                                  << "";
        QTest::addRow("all tab, no search") << 1 << "" << 3 << ""
                                            << "";
    }

    void emptyStates()
    {
        QFETCH(int, tab);
        QFETCH(QString, query);
        QFETCH(int, rows);
        QFETCH(QString, message);
        QFETCH(QString, elsewhere);

        Fixture f(counted(0, 3));
        QVERIFY(f.show());
        f.model->setFilterTab(tab);
        f.model->setQuery(query);
        QCOMPARE(shown(f.list()), rows > 0);
        QTRY_COMPARE(f.list()->property("count").toInt(), rows);
        QCOMPARE(shown(f.find("emptyCard")), rows == 0);
        if (rows == 0)
            QCOMPARE(f.text("emptyMessage"), message);
        QQuickItem *button = f.find("elsewhereButton");
        QCOMPARE(shown(button), !elsewhere.isEmpty());
        if (elsewhere.isEmpty())
            return;
        QCOMPARE(button->property("text").toString(), elsewhere);
        // It is where the rows are: a click switches to All, which lists them.
        f.scene.click(button);
        QCOMPARE(f.model->filterTab(), 1);
        QTRY_COMPARE(f.list()->property("count").toInt(), elsewhere.section(u' ', 0, 0).toInt());
    }

    void machineWithoutListenersSaysSo()
    {
        Fixture f(counted(0, 0));
        QVERIFY(f.show());
        QCOMPARE(f.text("emptyMessage"), QStringLiteral("No development servers"));
        QVERIFY(!shown(f.find("elsewhereButton")));
        f.model->setFilterTab(1);
        QCOMPARE(f.text("emptyMessage"), QStringLiteral("No listening ports"));
        QVERIFY(!shown(f.find("elsewhereButton")));
    }

    void searchFiltersWhileTyping()
    {
        Fixture f(counted(3, 2));
        QVERIFY(f.show());
        f.model->setFilterTab(1);
        QQuickItem *root = f.scene.root();
        QMetaObject::invokeMethod(root, "focusSearch");
        QVERIFY(f.find("searchField")->hasActiveFocus());
        QCOMPARE(
            f.find("searchField")->property("placeholderText").toString(), QStringLiteral("Search port or process..."));

        // Keys typed into the window go straight to the field, and every key reaches the model.
        QTest::keyClick(&f.scene.window(), Qt::Key_6);
        QCOMPARE(f.model->query(), QStringLiteral("6"));
        QCOMPARE(f.list()->property("count").toInt(), 2);
        for (const char key : { '0', '0', '1' })
            QTest::keyClick(&f.scene.window(), key);
        QCOMPARE(f.model->query(), QStringLiteral("6001"));
        QCOMPARE(f.list()->property("count").toInt(), 1);
        QTest::keyClick(&f.scene.window(), Qt::Key_Backspace);
        QCOMPARE(f.model->query(), QStringLiteral("600"));

        // A query set elsewhere shows in the field.
        f.model->setQuery("node");
        QCOMPARE(f.text("searchField"), QStringLiteral("node"));
    }

    void escapeIsLeftToTheHost()
    {
        Fixture f(counted(1, 0));
        QVERIFY(f.show());
        QMetaObject::invokeMethod(f.scene.root(), "focusSearch");
        // The host sees Escape: the view takes no key it does not use.
        bool reached = false;
        // Key events the focused item leaves unaccepted propagate to its ancestors, up to the window's root.
        EscapeSeen filter(&reached);
        f.scene.window().contentItem()->installEventFilter(&filter);
        QTest::keyClick(&f.scene.window(), Qt::Key_Escape);
        QVERIFY(reached);
    }

    void escapeClearsAQueryFirst()
    {
        Fixture f(counted(2, 0));
        QVERIFY(f.show());
        f.model->setQuery("node");
        QMetaObject::invokeMethod(f.scene.root(), "focusSearch");
        bool reached = false;
        EscapeSeen filter(&reached);
        f.scene.window().contentItem()->installEventFilter(&filter);
        // The first Escape empties the query and stays in the view; the second goes on to the host.
        QTest::keyClick(&f.scene.window(), Qt::Key_Escape);
        QCOMPARE(f.model->query(), QString());
        QCOMPARE(f.text("searchField"), QString());
        QVERIFY(!reached);
        QTest::keyClick(&f.scene.window(), Qt::Key_Escape);
        QVERIFY(reached);
    }

    void reopeningSelectsTheQuerySoTypingReplacesIt()
    {
        Fixture f(counted(3, 0));
        QVERIFY(f.show());
        QMetaObject::invokeMethod(f.scene.root(), "focusSearch");
        for (const char key : { 'z', 'z', 'z' })
            QTest::keyClick(&f.scene.window(), key);
        QCOMPARE(f.model->query(), QStringLiteral("zzz"));
        // Closed and opened again: the old query is selected whole, and the first key replaces it.
        QMetaObject::invokeMethod(f.scene.root(), "popoverDidClose");
        QMetaObject::invokeMethod(f.scene.root(), "focusSearch");
        QCOMPARE(f.find("searchField")->property("selectedText").toString(), QStringLiteral("zzz"));
        for (const char key : { '3', '0', '0', '1' })
            QTest::keyClick(&f.scene.window(), key);
        QCOMPARE(f.model->query(), QStringLiteral("3001"));
        QTRY_COMPARE(f.list()->property("count").toInt(), 1);
    }

    void clearButtonEmptiesTheQuery()
    {
        Fixture f(counted(3, 0));
        QVERIFY(f.show());
        QQuickItem *clear = f.find("clearSearchButton");
        const qreal plateHeight = f.find("searchPlate")->height();
        QVERIFY(!shown(clear));
        f.model->setQuery(":3002");
        QTRY_COMPARE(f.list()->property("count").toInt(), 1);
        QVERIFY(shown(clear));
        QCOMPARE(clear->property("label").toString(), QStringLiteral("Clear search"));
        // The plate keeps its height with the button in it.
        QCOMPARE(f.find("searchPlate")->height(), plateHeight);
        f.scene.click(clear);
        QCOMPARE(f.model->query(), QString());
        QTRY_COMPARE(f.list()->property("count").toInt(), 3);
        QVERIFY(!shown(clear));
    }

    void fiveRowsShowWholeWithoutAScrollBar()
    {
        Fixture f(counted(5, 0));
        QVERIFY(f.show());
        QQuickItem *list = f.list();
        QTRY_COMPARE(list->property("count").toInt(), 5);
        QTRY_VERIFY(f.row(3004));
        const auto bottomOf = [](const QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
        QTRY_COMPARE(list->height(), list->property("contentHeight").toDouble());
        QVERIFY(bottomOf(f.row(3004)) <= bottomOf(list));
        QVERIFY(!shown(f.find("scrollBar")));

        // A sixth row is a row out of sight: now the bar shows, and the last row shown is whole.
        Fixture six(counted(6, 0));
        QVERIFY(six.show());
        QTRY_COMPARE(six.list()->property("count").toInt(), 6);
        QTRY_VERIFY(six.row(3004));
        QTRY_VERIFY(shown(six.find("scrollBar")));
        QCOMPARE(bottomOf(six.row(3004)), bottomOf(six.list()));
    }

    void theRowOfAnOpenMenuStaysMarked()
    {
        Fixture f(counted(2, 0));
        QVERIFY(f.show());
        QQuickItem *card = f.inRow(3001, "card");
        QObject *menu = f.row(3001)->property("contextMenu").value<QObject *>();
        QVERIFY(!card->property("highlighted").toBool());
        f.scene.click(f.inRow(3001, "processLabel"), Qt::NoModifier, Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        // Marked while the pointer is on the menu, far from the row; the other row is not.
        QVERIFY(card->property("highlighted").toBool());
        QCOMPARE(ViewsTest::hex(ViewsTest::colorOf(card, "highlightColor")),
            ViewsTest::hex(VantreStyle::brand(VantreScheme::light)));
        QVERIFY(!f.inRow(3000, "card")->property("highlighted").toBool());
        QTest::keyClick(&f.scene.window(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QVERIFY(!card->property("highlighted").toBool());
    }

    void tabsSelectTheFilter()
    {
        Fixture f(counted(2, 3));
        QVERIFY(f.show());
        QQuickItem *tabs = f.find("filterTabs");
        QCOMPARE(tabs->width(), 96.0);
        QCOMPARE(tabs->property("segments").toStringList(), QStringList({ "Dev", "All" }));
        QCOMPARE(f.list()->property("count").toInt(), 2);

        f.scene.click(f.find("segment1"));
        QCOMPARE(f.model->filterTab(), 1);
        QCOMPARE(tabs->property("currentIndex").toInt(), 1);
        QCOMPARE(f.list()->property("count").toInt(), 5);
        f.scene.click(f.find("segment0"));
        QCOMPARE(f.model->filterTab(), 0);
        QCOMPARE(f.list()->property("count").toInt(), 2);
    }

    void searchPlate_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addRow("light") << false;
        QTest::addRow("dark") << true;
    }

    void searchPlate()
    {
        QFETCH(bool, dark);
        Fixture f(counted(1, 0));
        QVERIFY(f.show());
        VantreEnvironment::of(f.scene.root())->setDark(dark);
        // White at 0.09 on the dark popover, black at 0.05 on the light one.
        QCOMPARE(ViewsTest::hex(ViewsTest::colorOf(f.find("searchPlate"), "fillColor")),
            ViewsTest::hex(dark ? QColor::fromRgbF(1, 1, 1, 0.09f) : QColor::fromRgbF(0, 0, 0, 0.05f)));
        QCOMPARE(f.find("searchPlate")->property("radius").toDouble(), 8.0);
    }

    void toastLine()
    {
        // The fake tools only serve what the real ones cannot be made to do: kill failing with a long message.
        QTemporaryDir tools;
        const PortEntry node = entry(3000, 48210, "node", 214, true);
        const PortTools fake {
            writeScript(tools.path(), "lsof", "printf 'p48210\\ncnode\\nn*:3000\\n'\n"),
            writeScript(tools.path(), "ps", "printf '48210 219136 node server.js\\n'\n"),
            writeScript(tools.path(), "kill",
                "echo 'kill: (48210) - Operation not permitted: the process belongs to another user and cannot be "
                "signalled from this session' >&2\nexit 1\n"),
        };
        Fixture f(snapshotOf({ node, entry(5432, 1204, "postgres", 62, true, true) }), fake, { 5432 });
        QVERIFY(f.show());

        QQuickItem *toast = f.find("toast");
        QQuickItem *list = f.list();
        const auto bottomOf = [](const QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
        const auto topOf = [](const QQuickItem *item) { return item->mapToScene(QPointF()).y(); };
        QVERIFY(!shown(toast));
        QTRY_VERIFY(f.row(3000) && f.row(5432));
        const QList<qreal> rowsAt { topOf(f.row(3000)), topOf(f.row(5432)) };
        const qreal listTop = topOf(list);
        const qreal listHeight = list->height();
        const auto nothingMoved = [&] {
            return QList<qreal> { topOf(f.row(3000)), topOf(f.row(5432)) } == rowsAt && topOf(list) == listTop
                && list->height() == listHeight;
        };

        // A success: over the bottom of the list, just above the divider, and no row moves for it.
        f.model->copyURL(3000);
        QVERIFY(shown(toast));
        QCOMPARE(toast->property("text").toString(), QStringLiteral("Copied localhost:3000"));
        QCOMPARE(toast->property("isError").toBool(), false);
        QCOMPARE(f.find("toastMark")->property("name").toString(), QStringLiteral("checkmark.circle"));
        QCOMPARE(ViewsTest::hex(ViewsTest::colorOf(f.find("toastMark"))), ViewsTest::hex(VantreStyle::green()));
        QTRY_COMPARE(topOf(f.find("divider")) - bottomOf(toast), 12.0);
        QVERIFY(nothingMoved());
        const qreal oneLine = toast->height();

        // The scanner's refusal of a locked port: an error, its mark red.
        f.model->stop(entry(5432, 1204, "postgres", 62, true, true), false);
        QTRY_COMPARE(
            toast->property("text").toString(), QStringLiteral("Port :5432 is locked. Unlock it first to stop."));
        QCOMPARE(toast->property("isError").toBool(), true);
        QCOMPARE(f.find("toastMark")->property("name").toString(), QStringLiteral("xmark.circle"));
        QCOMPARE(ViewsTest::hex(ViewsTest::colorOf(f.find("toastMark"))), ViewsTest::hex(VantreStyle::red()));
        QVERIFY(nothingMoved());

        // A long failure wraps inside the panel and grows upwards over the list; the rows stay put.
        f.model->stop(node, false);
        QTRY_VERIFY(toast->property("text").toString().startsWith("kill: (48210)"));
        QTRY_VERIFY(f.find("toastText")->property("lineCount").toInt() > 1);
        QTRY_VERIFY(toast->height() > oneLine * 1.3);
        QVERIFY(toast->width() <= 336);
        QCOMPARE(topOf(f.find("divider")) - bottomOf(toast), 12.0);
        QVERIFY(nothingMoved());

        // The pointer on it tells the model, which keeps it while it is read.
        f.scene.hover(toast);
        QTRY_VERIFY(toast->property("hovered").toBool());
    }

    void toastTextIsReadableInEveryScheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("contrast");
        QTest::addRow("light") << false << false;
        QTest::addRow("dark") << true << false;
        QTest::addRow("light, increased contrast") << false << true;
        QTest::addRow("dark, increased contrast") << true << true;
    }

    void toastTextIsReadableInEveryScheme()
    {
        QFETCH(bool, dark);
        QFETCH(bool, contrast);
        Fixture f(counted(1, 0));
        QVERIFY(f.show());
        VantreEnvironment::of(f.scene.root())->setDark(dark);
        VantreEnvironment::of(f.scene.root())->setIncreasedContrast(contrast);
        f.model->copyURL(3000);
        QQuickItem *toast = f.find("toast");
        QVERIFY(shown(toast));
        // WCAG's contrast ratio of the text on its plate (opaque, so nothing beneath shows through).
        const QColor text = ViewsTest::colorOf(f.find("toastText"));
        const QColor plate = ViewsTest::colorOf(f.find("toastPlate"), "fillColor");
        QCOMPARE(plate.alphaF(), 1.0f);
        const auto luminance = [](const QColor &c) {
            const auto channel
                = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
            return 0.2126f * channel(c.redF()) + 0.7152f * channel(c.greenF()) + 0.0722f * channel(c.blueF());
        };
        const float lighter = std::max(luminance(text), luminance(plate));
        const float darker = std::min(luminance(text), luminance(plate));
        const float ratio = (lighter + 0.05f) / (darker + 0.05f);
        QVERIFY2(ratio >= 4.5f, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text.name(), plate.name()).arg(ratio)));
    }

    void failedScanShowsWhyInPlaceOfTheList_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addRow("dev tab") << 0;
        QTest::addRow("all tab") << 1;
    }

    void failedScanShowsWhyInPlaceOfTheList()
    {
        // The stand-in lsof crashes while the file "crash" is in its folder, and lists one server otherwise.
        QFETCH(int, tab);
        QTemporaryDir tools;
        const QByteArray crash = QDir(tools.path()).filePath("crash").toLocal8Bit();
        const PortTools fake {
            writeScript(tools.path(), "lsof",
                "if [ -e '" + crash + "' ]; then kill -SEGV $$; fi\nprintf 'p48210\\ncnode\\nn*:3000\\n'\n"),
            writeScript(tools.path(), "ps", "printf '48210 219136 node server.js\\n'\n"),
            PortTools::system().kill,
        };
        Fixture f(counted(2, 1), fake);
        f.model->setFilterTab(tab);
        QVERIFY(f.show());
        QTRY_COMPARE(f.list()->property("count").toInt(), tab == 0 ? 2 : 3);

        QFile marker(QString::fromLocal8Bit(crash));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QSignalSpy failed(f.model.get(), &TarnwickModel::scanErrorChanged);
        QTest::mouseClick(&f.scene.window(), Qt::LeftButton, {}, ViewsTest::Scene::centreOf(f.find("refreshButton")));
        QVERIFY(failed.wait(10000));

        // The reason where the rows were, on either tab; never "No listening ports".
        QTRY_VERIFY(!shown(f.list()));
        QVERIFY(shown(f.find("emptyCard")));
        QVERIFY(!shown(f.find("emptyMessage")));
        QVERIFY(shown(f.find("scanErrorMessage")));
        const QString message = f.text("scanErrorMessage");
        QVERIFY2(message.startsWith("Could not list ports: ") && message.contains("signal 11"), qPrintable(message));
        QCOMPARE(ViewsTest::hex(ViewsTest::colorOf(f.find("scanErrorMessage"))), ViewsTest::hex(VantreStyle::red()));
        QTRY_VERIFY(f.find("scanErrorMessage")->width() <= 336);
        QTRY_COMPARE(f.find("emptyCard")->width(), f.find("mainPanel")->width());
        // The count is the last good one.
        QCOMPARE(f.find("header")->property("subtitle").toString(), QStringLiteral("2 active dev ports"));
        // Switching tabs or searching does not bring stale rows back.
        f.model->setFilterTab(1 - tab);
        f.model->setQuery("node");
        QVERIFY(!shown(f.list()));
        QVERIFY(shown(f.find("scanErrorMessage")));

        // The listing works again: its rows replace the message.
        f.model->setQuery("");
        f.model->setFilterTab(tab);
        QVERIFY(QFile::remove(QString::fromLocal8Bit(crash)));
        f.model->refresh();
        QTRY_VERIFY(shown(f.list()));
        QCOMPARE(f.model->scanError(), QString());
        QVERIFY(!shown(f.find("emptyCard")));
        QTRY_COMPARE(f.list()->property("count").toInt(), 1);
        QCOMPARE(f.find("header")->property("subtitle").toString(), QStringLiteral("1 active dev port"));
    }

    void longListsScrollInsideTheArea()
    {
        Fixture f(counted(20, 0));
        QVERIFY(f.show());
        QQuickItem *list = f.list();
        QCOMPARE(list->property("count").toInt(), 20);
        // The list area fills the room between the controls and the divider, never more than 288 points, and the
        // view keeps its steady height.
        const auto bottomOf = [](const QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
        const auto topOf = [](const QQuickItem *item) { return item->mapToScene(QPointF()).y(); };
        // Whole rows, at least five, and nothing of a sixth: the gap to the divider is what a row would not fill.
        QTRY_VERIFY(f.row(3000));
        const qreal pitch = f.row(3000)->height() + list->property("spacing").toDouble();
        const qreal full = list->height();
        const qreal rows = (full + list->property("spacing").toDouble()) / pitch;
        QVERIFY2(qFuzzyCompare(rows, std::round(rows)) && rows >= 5, qPrintable(QString::number(rows)));
        const qreal gap = topOf(f.find("divider")) - bottomOf(list);
        QVERIFY2(gap >= 12.0 && gap < 12.0 + pitch, qPrintable(QString::number(gap)));
        QCOMPARE(f.scene.root()->height(), 432.0);
        QVERIFY(list->property("contentHeight").toDouble() > full);

        // The rows scroll inside the area, and the scroll bar says so.
        QQuickItem *bar = f.find("scrollBar");
        QVERIFY(shown(bar));
        QVERIFY(bar->property("size").toDouble() < 1);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(f.row(3019) && shown(f.row(3019)));
        QVERIFY(list->property("contentY").toDouble() > 0);
        QCOMPARE(list->height(), full);

        // The bar stands in the trailing inset, clear of the cards.
        const qreal cardsRight = list->mapToScene(QPointF(list->width(), 0)).x();
        QVERIFY2(bar->mapToScene(QPointF()).x() >= cardsRight,
            qPrintable(
                QStringLiteral("bar at %1, cards end at %2").arg(bar->mapToScene(QPointF()).x()).arg(cardsRight)));
        QVERIFY(bar->mapToScene(QPointF(bar->width(), 0)).x() <= f.scene.root()->width());

        // A short list takes only the room it needs.
        f.model->setQuery("3001");
        QTRY_VERIFY(list->height() < 100);
    }

    void rowsKeepTheirIdentity()
    {
        Fixture f(counted(3, 0));
        QVERIFY(f.show());
        QPointer<QQuickItem> row = f.row(3001);
        QVERIFY(row);
        f.model->setQuery("300");
        f.model->setQuery("3001");
        f.model->setQuery("");
        QCOMPARE(f.row(3001), row.data());
    }

    void settingsButtonSwapsPanelsAndBack()
    {
        Fixture f(counted(2, 1));
        QVERIFY(f.show());
        f.model->setQuery("node");
        f.model->setFilterTab(1);
        QQuickItem *settingsButton = f.find("settingsButton");
        QCOMPARE(settingsButton->property("label").toString(), QStringLiteral("Preferences"));

        f.scene.click(settingsButton);
        QVERIFY(f.model->showSettings());
        QCOMPARE(settingsButton->property("label").toString(), QStringLiteral("Back"));
        QTRY_VERIFY(!shown(f.find("mainPanel")));
        QVERIFY(shown(f.find("settingsPanel")));
        QVERIFY(shown(f.find("header")) && shown(f.find("divider")) && shown(f.find("footer")));
        // The panel is one card with one switch row.
        QCOMPARE(f.find("loginRow")->property("title").toString(), QStringLiteral("Open at login"));
        QCOMPARE(f.find("loginRow")->property("symbol").toString(), QStringLiteral("power"));

        f.scene.click(settingsButton);
        QVERIFY(!f.model->showSettings());
        QTRY_VERIFY(!shown(f.find("settingsPanel")));
        QVERIFY(shown(f.find("mainPanel")));
        QCOMPARE(f.text("searchField"), QStringLiteral("node"));
        QCOMPARE(f.find("filterTabs")->property("currentIndex").toInt(), 1);
        QCOMPARE(f.model->query(), QStringLiteral("node"));
        QCOMPARE(f.model->filterTab(), 1);
    }

    void panelSwapEasesAndOtherChangesDoNot()
    {
        Fixture f(counted(2, 0));
        QVERIFY(f.show());
        const auto topOf = [](const QQuickItem *item) { return item->mapToScene(QPointF()).y(); };
        QQuickItem *header = f.find("header");
        QQuickItem *divider = f.find("divider");
        QQuickItem *footer = f.find("footer");
        QTRY_VERIFY(topOf(divider) > topOf(header) + 200);
        const QList<qreal> steady { topOf(header), topOf(divider), topOf(footer) };
        const auto frame = [&] { return QList<qreal> { topOf(header), topOf(divider), topOf(footer) }; };

        // Mid-swap both panels show, cross-fading; header, divider and footer stay where they are.
        f.model->setShowSettings(true);
        QTRY_VERIFY(f.find("mainPanel")->opacity() < 1 && f.find("mainPanel")->opacity() > 0);
        QVERIFY(shown(f.find("settingsPanel")));
        QCOMPARE(frame(), steady);
        QTRY_COMPARE(f.find("settingsPanel")->opacity(), 1.0);
        QCOMPARE(frame(), steady);

        // Back on the main panel, a new toast shows at once, over the list, which stays where it is.
        f.model->setShowSettings(false);
        QTRY_COMPARE(f.find("mainPanel")->opacity(), 1.0);
        const qreal listTop = topOf(f.list());
        f.model->copyURL(3000);
        QVERIFY(shown(f.find("toast")));
        QCOMPARE(topOf(f.list()), listTop);
        QCOMPARE(f.find("mainPanel")->opacity(), 1.0);
        QCOMPARE(frame(), steady);
        QCOMPARE(f.scene.root()->height(), 432.0);
    }

    void contextMenuGivesTheKeyboardBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("escape") << "escape";
        QTest::addRow("item clicked") << "click";
        QTest::addRow("click beside the menu") << "outside";
        QTest::addRow("item chosen with the keys") << "keys";
    }

    void contextMenuGivesTheKeyboardBack()
    {
        // However the menu closes, what the user types next goes to the search field again.
        QFETCH(QString, how);
        Fixture f(counted(3, 0));
        QVERIFY(f.show());
        QMetaObject::invokeMethod(f.scene.root(), "focusSearch");
        QObject *menu = f.row(3001)->property("contextMenu").value<QObject *>();
        f.scene.click(f.inRow(3001, "processLabel"), Qt::NoModifier, Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        if (how == "escape") {
            QTest::keyClick(&f.scene.window(), Qt::Key_Escape);
        } else if (how == "click") {
            f.scene.click(menu->findChild<QQuickItem *>("copyItem"));
        } else if (how == "outside") {
            f.scene.click(f.find("header"));
        } else {
            // Down to the second item, "Copy URL".
            QTest::keyClick(&f.scene.window(), Qt::Key_Down);
            QTest::keyClick(&f.scene.window(), Qt::Key_Down);
            QTest::keyClick(&f.scene.window(), Qt::Key_Return);
        }
        QTRY_VERIFY(!menu->property("visible").toBool());
        if (how == "click" || how == "keys")
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://localhost:3001"));
        QVERIFY(f.find("searchField")->hasActiveFocus());
        QTest::keyClick(&f.scene.window(), Qt::Key_2);
        QCOMPARE(f.model->query(), QStringLiteral("2"));
    }

    void popoverDidCloseClosesAnOpenMenu()
    {
        Fixture f(counted(2, 0));
        QVERIFY(f.show());
        QObject *menu = f.row(3000)->property("contextMenu").value<QObject *>();
        f.scene.click(f.inRow(3000, "processLabel"), Qt::NoModifier, Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        QMetaObject::invokeMethod(f.scene.root(), "popoverDidClose");
        QTRY_VERIFY(!menu->property("visible").toBool());
    }

    void rowFocusRingIsNotClippedByTheList()
    {
        // The list clips at its bounds, where the first and last cards and every card's sides touch it; a row's
        // ring must lie within them to be seen whole.
        Fixture f(counted(2, 0));
        QVERIFY(f.show());
        QQuickItem *list = f.list();
        for (const qint64 port : { 3000, 3001 }) {
            f.row(port)->forceActiveFocus(Qt::TabFocusReason);
            auto *ring = f.row(port)->findChild<QQuickItem *>("focusRing");
            QVERIFY(ring && shown(ring));
            const QRectF inList = ring->mapRectToItem(list, QRectF(0, 0, ring->width(), ring->height()));
            QVERIFY2(QRectF(0, 0, list->width(), list->height()).contains(inList),
                qPrintable(QStringLiteral("ring at %1,%2 %3x%4 in a list of %5x%6")
                               .arg(inList.x())
                               .arg(inList.y())
                               .arg(inList.width())
                               .arg(inList.height())
                               .arg(list->width())
                               .arg(list->height())));
        }
    }

    void tabVisitsEveryControlAndShowsWhereItIs()
    {
        Fixture f(counted(2, 0));
        QVERIFY(f.show());
        QMetaObject::invokeMethod(f.scene.root(), "focusSearch");
        const auto ringShown = [](QQuickItem *control) {
            const auto *ring = control->findChild<QQuickItem *>("focusRing");
            return ring && shown(ring);
        };
        // In reading order, round to the search field again; each control shows the ring while it has the keys.
        // A row is a stop of its own before its controls.
        const QList<QQuickItem *> order { f.find("filterTabs"), f.row(3000), f.inRow(3000, "openButton"),
            f.inRow(3000, "lockButton"), f.inRow(3000, "stopButton"), f.row(3001), f.inRow(3001, "openButton"),
            f.inRow(3001, "lockButton"), f.inRow(3001, "stopButton"), f.find("settingsButton"), f.find("quitButton"),
            f.find("refreshButton") };
        for (QQuickItem *control : order) {
            QTest::keyClick(&f.scene.window(), Qt::Key_Tab);
            QVERIFY2(control->hasActiveFocus(), qPrintable(control->objectName()));
            QVERIFY2(ringShown(control), qPrintable(control->objectName()));
        }
        QTest::keyClick(&f.scene.window(), Qt::Key_Tab);
        QVERIFY(f.find("searchField")->hasActiveFocus());
        for (QQuickItem *control : order)
            QVERIFY2(!ringShown(control), qPrintable(control->objectName()));

        // The keys act on the focused control: arrows pick a tab, Return presses a button.
        QTest::keyClick(&f.scene.window(), Qt::Key_Tab);
        QTest::keyClick(&f.scene.window(), Qt::Key_Right);
        QCOMPARE(f.model->filterTab(), 1);
        // Back past the search field and the refresh and quit buttons.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(&f.scene.window(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(f.find("settingsButton")->hasActiveFocus());
        QTest::keyClick(&f.scene.window(), Qt::Key_Return);
        QVERIFY(f.model->showSettings());
    }

    void tabIntoARowOutOfSightScrollsItIntoView()
    {
        Fixture f(counted(20, 0));
        QVERIFY(f.show());
        QQuickItem *list = f.list();
        QTRY_VERIFY(list->height() > 200);
        QMetaObject::invokeMethod(f.scene.root(), "focusSearch");
        // Tab past the tabs and through the rows and their three controls until a row below the area has the keys.
        QTest::keyClick(&f.scene.window(), Qt::Key_Tab);
        QQuickItem *focused = nullptr;
        for (int i = 0; i < 4 * 12; ++i) {
            QTest::keyClick(&f.scene.window(), Qt::Key_Tab);
            focused = f.scene.window().activeFocusItem();
        }
        QQuickItem *row = f.row(3011);
        QVERIFY(row);
        QCOMPARE(focused, f.inRow(3011, "stopButton"));
        // The list scrolls once the focus change has settled.
        QTRY_VERIFY2(row->y() - list->property("contentY").toDouble() >= 0
                && row->y() - list->property("contentY").toDouble() + row->height() <= list->height(),
            qPrintable(QString::number(row->y() - list->property("contentY").toDouble())));
    }

    void keyboardGoesToTheSearchWhenItsRowGoes()
    {
        // A stop from the keyboard removes the row whose button had the keys; typing goes on into the search.
        Fixture f(counted(2, 0));
        QVERIFY(f.show());
        QMetaObject::invokeMethod(f.scene.root(), "focusSearch");
        for (int i = 0; i < 9; ++i)
            QTest::keyClick(&f.scene.window(), Qt::Key_Tab);
        QCOMPARE(f.scene.window().activeFocusItem(), f.inRow(3001, "stopButton"));
        f.model->setQuery("3000");
        QTRY_VERIFY(!f.row(3001));
        QVERIFY(f.find("searchField")->hasActiveFocus());
        QTest::keyClick(&f.scene.window(), Qt::Key_Backspace);
        QCOMPARE(f.model->query().size(), 3);
    }

    void openAtLoginSwitch_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addRow("accepted") << false;
        QTest::addRow("refused") << true;
    }

    void openAtLoginSwitch()
    {
        QFETCH(bool, refused);
        const QString autostart = m_home.filePath("config/autostart");
        QDir(autostart).removeRecursively();
        QFile::remove(autostart);
        QVERIFY(QDir().mkpath(m_home.filePath("config")));
        if (refused) {
            // A file where the autostart directory should be: the entry cannot be written, even as root.
            QFile blocker(autostart);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }

        Fixture f(counted(1, 0));
        QVERIFY(f.show());
        QVERIFY(!f.model->launchAtLogin());
        f.model->setShowSettings(true);
        QQuickItem *toggle = f.find("switch");
        QTRY_VERIFY(shown(toggle));

        f.scene.click(toggle);
        QCOMPARE(f.model->launchAtLogin(), !refused);
        QCOMPARE(toggle->property("checked").toBool(), !refused);
        QCOMPARE(QFile::exists(autostart + "/tarnwick.desktop"), !refused);
        QVERIFY(!f.model->hasToast());

        if (!refused) {
            f.scene.click(toggle);
            QVERIFY(!f.model->launchAtLogin());
            QVERIFY(!toggle->property("checked").toBool());
            QVERIFY(!QFile::exists(autostart + "/tarnwick.desktop"));
        }
        QFile::remove(autostart);
    }

    void quitButtonAsksToQuit()
    {
        Fixture f(counted(1, 0));
        QVERIFY(f.show());
        QSignalSpy quit(f.scene.root(), SIGNAL(quitRequested()));
        QSignalSpy engineQuit(&f.scene.engine(), &QQmlEngine::quit);
        QCOMPARE(f.find("footer")->property("statusText").toString(), QString());
        f.scene.click(f.find("quitButton"));
        QCOMPARE(quit.size(), 1);
        QCOMPARE(engineQuit.size(), 1);
    }

    void refreshButtonRescans()
    {
        // The fixture's model runs the real tools; a listener started after it appears once refresh has run.
        Fixture f(std::nullopt);
        TestSupport::Listener listener;
        QVERIFY(listener.start());
        QVERIFY(f.show());
        f.model->setFilterTab(1);
        f.model->setQuery(QString::number(listener.port()));
        QVERIFY(!f.row(listener.port()));
        QCOMPARE(f.find("refreshButton")->property("label").toString(), QStringLiteral("Refresh ports"));
        f.scene.click(f.find("refreshButton"));
        QTRY_VERIFY_WITH_TIMEOUT(f.row(listener.port()) != nullptr, 15000);
    }

    void rowActionsReachTheModel()
    {
        TestSupport::Listener listener;
        QVERIFY(listener.start());
        Fixture f(std::nullopt);
        QVERIFY(f.show());
        const qint64 port = listener.port();
        f.model->setFilterTab(1);
        f.model->setQuery(QString::number(port));
        f.model->refresh();
        QTRY_VERIFY(f.row(port));

        // Open: the address goes to the desktop's handler; no toast.
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        f.scene.click(f.inRow(port, "openButton"));
        QDesktopServices::unsetUrlHandler("http");
        QCOMPARE(catcher.urls, QList<QUrl> { QUrl(QStringLiteral("http://localhost:%1").arg(port)) });
        QVERIFY(!f.model->hasToast());

        // Copy, from the context menu.
        f.scene.click(f.inRow(port, "processLabel"), Qt::NoModifier, Qt::RightButton);
        QTRY_VERIFY(shown(f.find("copyItem")));
        f.scene.click(f.find("copyItem"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://localhost:%1").arg(port));
        QCOMPARE(f.model->toastMessage(), QStringLiteral("Copied localhost:%1").arg(port));

        // The process's details, from the same menu: its pid, and its folder to the file manager.
        f.scene.click(f.inRow(port, "processLabel"), Qt::NoModifier, Qt::RightButton);
        QTRY_VERIFY(shown(f.find("copyPidItem")));
        f.scene.click(f.find("copyPidItem"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::number(listener.pid()));
        UrlCatcher folders;
        QDesktopServices::setUrlHandler("file", &folders, "open");
        f.scene.click(f.inRow(port, "processLabel"), Qt::NoModifier, Qt::RightButton);
        QTRY_VERIFY(shown(f.find("openFolderItem")));
        f.scene.click(f.find("openFolderItem"));
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(folders.urls, QList<QUrl> { QUrl::fromLocalFile(QDir::currentPath()) });

        // Lock: the row turns orange, Stop is refused by the view itself.
        f.scene.click(f.inRow(port, "lockButton"));
        QTRY_COMPARE(f.model->toastMessage(), QStringLiteral("Locked :%1").arg(port));
        QTRY_VERIFY(f.inRow(port, "card")->property("highlighted").toBool());
        QVERIFY(!f.inRow(port, "stopButton")->isEnabled());
        f.scene.click(f.inRow(port, "stopButton"));
        QVERIFY(listener.isAlive());

        // Unlock, then Stop: the listener gets its terminate signal and goes.
        f.scene.click(f.inRow(port, "lockButton"));
        QTRY_COMPARE(f.model->toastMessage(), QStringLiteral("Unlocked :%1").arg(port));
        QTRY_VERIFY(f.inRow(port, "stopButton")->isEnabled());
        const QString process = f.row(port)->property("entry").value<TarnwickPortEntry>().process();
        f.scene.click(f.inRow(port, "stopButton"));
        // The stop runs on a worker thread; meanwhile its button is busy and takes no second press.
        QVERIFY(f.inRow(port, "stopButton")->property("busy").toBool());
        QVERIFY(!f.inRow(port, "stopButton")->isEnabled());
        QTRY_COMPARE(f.model->toastMessage(), QStringLiteral("Stopped :%1 (%2)").arg(port).arg(process));
        QVERIFY(!f.model->toastIsError());
        QVERIFY(f.model->stoppingIds().isEmpty());
        QVERIFY(listener.waitGone(10000));
        QCOMPARE(listener.exitStatus(), QProcess::CrashExit);
        QCOMPARE(listener.exitCode(), SIGTERM);
    }

    void stopForcesOnlyWithAlt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("killed");
        QTest::addRow("click") << "click" << false;
        QTest::addRow("shift click") << "shift" << false;
        QTest::addRow("alt click") << "alt" << true;
        QTest::addRow("force kill item") << "menu" << true;
    }

    void stopForcesOnlyWithAlt()
    {
        QFETCH(QString, how);
        QFETCH(bool, killed);

        // A listener that ignores the polite signal: only a forced kill ends it.
        TestSupport::Listener listener;
        QVERIFY(listener.start({ "--ignore-term" }));
        Fixture f(std::nullopt);
        QVERIFY(f.show());
        const qint64 port = listener.port();
        f.model->setFilterTab(1);
        f.model->setQuery(QString::number(port));
        f.model->refresh();
        QTRY_VERIFY(f.row(port));

        if (how == "menu") {
            f.scene.click(f.inRow(port, "processLabel"), Qt::NoModifier, Qt::RightButton);
            QTRY_VERIFY(shown(f.find("forceKillItem")));
            f.scene.click(f.find("forceKillItem"));
        } else {
            const Qt::KeyboardModifiers modifiers = how == "alt" ? Qt::AltModifier
                : how == "shift"                                 ? Qt::ShiftModifier
                                                                 : Qt::NoModifier;
            f.scene.click(f.inRow(port, "stopButton"), modifiers);
        }
        // A listener still there after the polite signal is reported as stopping, not stopped.
        const QString outcome
            = killed ? QStringLiteral("Stopped :%1 (").arg(port) : QStringLiteral("Stopping :%1 (").arg(port);
        QTRY_VERIFY2(f.model->toastMessage().startsWith(outcome), qPrintable(f.model->toastMessage()));
        QVERIFY(!f.model->toastIsError());
        if (killed) {
            QVERIFY(listener.waitGone(10000));
            QCOMPARE(listener.exitStatus(), QProcess::CrashExit);
            QCOMPARE(listener.exitCode(), SIGKILL);
        } else {
            // The listener ignored the terminate signal; its row stays busy while the model watches it.
            QVERIFY(listener.isAlive());
            QVERIFY(f.inRow(port, "stopButton")->property("busy").toBool());
        }
    }
};

QTEST_MAIN(PopoverViewTest)
#include "tst_popover.moc"
