// The application's own delegate, model and popup host in this process, on real listeners: the popover view in
// the real popup window, driven the way people use it. No status item: the bus address is one that does not
// exist (set by the test's registration), so the host runs on its fallback and nothing reaches a desktop.
#include "PortRecords.h"
#include "TarnwickDelegate.h"
#include "TarnwickModel.h"
#include "TarnwickPortEntry.h"
#include "TestListener.h"
#include "VantrePopoverHost.h"
#include "VantrePopupWindow.h"

#include <QApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <csignal>
#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)
Q_IMPORT_QML_PLUGIN(VantreUIKitPlugin)

namespace {

// Enough rows that the list area is full and scrolls.
constexpr int listenerCount = 8;

bool shown(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() <= 0)
            return false;
    return item != nullptr;
}

} // namespace

class TestPopup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void windowKeepsItsSizeAndPlaceWhateverTheContentShows();
    void aMenuLeftOpenClosesWithThePopup();
    void tabFollowsTheScreenAfterAFilterIsCleared();
    void arrowsWalkTheRowsAndTheMenuKeysOpenTheirMenu();
    void returnStopsAndAltReturnKills();
    void typingAnywhereGoesToTheSearch();
    void aShowAskedForBeforeLaunchingOpensOnceLaunched();

private:
    QQuickItem *view() const { return m_delegate->host()->popover()->content(); }
    QQuickItem *find(const char *name) const { return view()->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    QQuickItem *firstRow() const;
    QWidget *keys() const { return m_delegate->host()->popover()->quickWidget(); }
    QQuickItem *focused() const
    {
        return m_delegate->host()->popover()->quickWidget()->quickWindow()->activeFocusItem();
    }
    // The row that holds `item` (or is it), or null.
    static QQuickItem *rowOf(QQuickItem *item);
    static qint64 portOf(const QQuickItem *row) { return row->property("entry").value<TarnwickPortEntry>().port(); }
    // The rows as the screen shows them, top to bottom.
    QList<qint64> portsOnScreen() const;

    QTemporaryDir m_home;
    // Only these listeners carry it on their command lines, so a search for it lists exactly them.
    const QString m_marker = QStringLiteral("qa-popup-%1").arg(QCoreApplication::applicationPid());
    std::vector<std::unique_ptr<TestSupport::Listener>> m_listeners;
    std::unique_ptr<TarnwickDelegate> m_delegate;
};

void TestPopup::initTestCase()
{
    // The state file and the login item stay inside the test.
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
    for (int i = 0; i < listenerCount; ++i) {
        auto listener = std::make_unique<TestSupport::Listener>();
        QVERIFY(listener->start({ m_marker }));
        m_listeners.push_back(std::move(listener));
    }
}

void TestPopup::cleanupTestCase()
{
    m_listeners.clear();
}

void TestPopup::init()
{
    // As the program starts: the host comes up once the first scan has landed, so the popup first shows with rows.
    m_delegate = std::make_unique<TarnwickDelegate>();
    m_delegate->launch();
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->host(), 10000);
    QVERIFY(view());
    TarnwickModel *model = m_delegate->model();
    model->setFilterTab(1);
    model->setQuery(m_marker);
    m_delegate->host()->show();
    QTRY_COMPARE(find("portList")->property("count").toInt(), int(m_listeners.size()));
}

void TestPopup::cleanup()
{
    m_delegate.reset();
}

QQuickItem *TestPopup::firstRow() const
{
    const QQuickItem *content = find("portList")->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *child : content->childItems())
        if (child->property("entry").isValid() && qFuzzyIsNull(child->y()))
            return child;
    return nullptr;
}

void TestPopup::windowKeepsItsSizeAndPlaceWhateverTheContentShows()
{
    // Toasts, searches, the settings panel and rows coming and going all happen inside one window that neither
    // grows nor moves: the header stays put and the list scrolls in what is left.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop")));
    VantrePopupWindow *popup = m_delegate->host()->popover();
    TarnwickModel *model = m_delegate->model();
    const QRect frame = popup->geometry();
    QCOMPARE(popup->contentRect().size(), QSize(364, 432));
    QCOMPARE(view()->size(), QSizeF(364, 432));
    QQuickItem *header = find("header");
    QQuickItem *list = find("portList");
    const QPointF headerAt = header->mapToScene(QPointF());
    // Eight rows want more than the frame leaves: the list fills its room and scrolls.
    QTRY_VERIFY(list->property("contentHeight").toDouble() > list->height());

    const auto steady = [&](const char *after) {
        QTRY_COMPARE_WITH_TIMEOUT(popup->quickWidget()->size(), popup->size(), 2000);
        QVERIFY2(popup->geometry() == frame, after);
        QVERIFY2(view()->size() == QSizeF(364, 432), after);
        QVERIFY2(header->mapToScene(QPointF()) == headerAt, after);
        // Nothing of the view reaches past the frame's bottom edge.
        QQuickItem *footer = find("footer");
        QVERIFY2(footer->mapToScene(QPointF(0, footer->height())).y() <= view()->height(), after);
    };

    model->copyURL(3000);
    QTRY_VERIFY(shown(find("toast")));
    steady("a toast");
    model->setQuery(m_marker + QStringLiteral("-none"));
    QTRY_VERIFY(shown(find("emptyCard")));
    steady("a search that hides every row");
    const int rows = int(m_listeners.size());
    model->setQuery(m_marker);
    QTRY_COMPARE(list->property("count").toInt(), rows);
    steady("the rows back");
    model->setShowSettings(true);
    QTRY_VERIFY(shown(find("settingsPanel")));
    QTRY_VERIFY(!shown(find("mainPanel")));
    steady("the settings panel");
    // A scan lands behind the settings panel, one row fewer.
    m_listeners.back()->stop(SIGKILL);
    m_listeners.pop_back();
    QSignalSpy scanned(model, &TarnwickModel::snapshotChanged);
    model->refresh();
    QTRY_VERIFY(scanned.count() > 0);
    model->setShowSettings(false);
    QTRY_COMPARE(list->property("count").toInt(), rows - 1);
    QTRY_VERIFY(!shown(find("settingsPanel")));
    steady("back from the settings panel");
}

void TestPopup::aMenuLeftOpenClosesWithThePopup()
{
    VantrePopoverHost *host = m_delegate->host();
    QQuickItem *row = firstRow();
    QVERIFY(row);
    QObject *menu = row->property("contextMenu").value<QObject *>();
    QVERIFY(menu);
    const QPoint inRow = row->mapToScene(QPointF(40, row->height() / 2)).toPoint();
    QTest::mouseClick(host->popover()->quickWidget(), Qt::RightButton, {}, inRow);
    QTRY_VERIFY(menu->property("visible").toBool());

    // Closed from outside (a click elsewhere, the icon) with the menu still up: it must not come back with the
    // next opening, and the keyboard is in the search field again.
    host->close();
    QVERIFY(!host->isShown());
    QTRY_VERIFY(!menu->property("visible").toBool());
    host->show();
    QVERIFY(!menu->property("visible").toBool());
    QVERIFY(find("searchField")->hasActiveFocus());
    // The query from before is selected whole: what is typed now replaces it.
    QCOMPARE(find("searchField")->property("selectedText").toString(), m_marker);
    QTest::keyClicks(host->popover()->quickWidget(), m_marker + QLatin1Char('z'));
    QCOMPARE(m_delegate->model()->query(), m_marker + QLatin1Char('z'));
    QVERIFY(shown(find("emptyCard")));
}

QQuickItem *TestPopup::rowOf(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (i->property("entry").isValid() && i->property("contextMenu").isValid())
            return i;
    return nullptr;
}

QList<qint64> TestPopup::portsOnScreen() const
{
    const QQuickItem *content = find("portList")->property("contentItem").value<QQuickItem *>();
    QList<QQuickItem *> rows;
    for (QQuickItem *child : content->childItems())
        if (rowOf(child) == child && child->isVisible())
            rows.append(child);
    std::sort(rows.begin(), rows.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->y() < b->y(); });
    QList<qint64> ports;
    for (const QQuickItem *row : rows)
        ports.append(portOf(row));
    return ports;
}

void TestPopup::tabFollowsTheScreenAfterAFilterIsCleared()
{
    // Filtered down to one row and back: the list makes the other rows anew, after the survivor, and Tab used to
    // visit them in that order instead of the order on screen.
    TarnwickModel *model = m_delegate->model();
    const qint64 last = m_listeners.back()->port();
    model->setQuery(QString::number(last));
    QTRY_COMPARE(find("portList")->property("count").toInt(), 1);
    model->setQuery(m_marker);
    QTRY_COMPARE(find("portList")->property("count").toInt(), int(m_listeners.size()));
    const QList<qint64> screen = portsOnScreen();
    QVERIFY(screen.size() >= 4);

    QVERIFY(find("searchField")->hasActiveFocus());
    QList<qint64> visited;
    for (int i = 0; i < 4 * int(m_listeners.size()) + 2 && visited.size() < screen.size(); ++i) {
        QTest::keyClick(keys(), Qt::Key_Tab);
        if (QQuickItem *row = rowOf(focused()); row && (visited.isEmpty() || visited.last() != portOf(row)))
            visited.append(portOf(row));
    }
    QCOMPARE(visited, screen.first(visited.size()));
    QCOMPARE(visited.size(), screen.size());
    // And back again, bottom to top.
    QList<qint64> back;
    for (int i = 0; i < 4 * int(m_listeners.size()) && rowOf(focused()); ++i) {
        if (QQuickItem *row = rowOf(focused()); back.isEmpty() || back.last() != portOf(row))
            back.append(portOf(row));
        QTest::keyClick(keys(), Qt::Key_Backtab, Qt::ShiftModifier);
    }
    std::reverse(back.begin(), back.end());
    QCOMPARE(back, screen.first(back.size()));
}

void TestPopup::arrowsWalkTheRowsAndTheMenuKeysOpenTheirMenu()
{
    const QList<qint64> screen = portsOnScreen();
    QVERIFY(find("searchField")->hasActiveFocus());
    // Down from the search enters the list at its first row, the row itself.
    QTest::keyClick(keys(), Qt::Key_Down);
    QCOMPARE(rowOf(focused()), focused());
    QCOMPARE(portOf(focused()), screen.at(0));
    QTest::keyClick(keys(), Qt::Key_Down);
    QCOMPARE(portOf(focused()), screen.at(1));
    QTest::keyClick(keys(), Qt::Key_Up);
    QCOMPARE(portOf(focused()), screen.at(0));
    QTest::keyClick(keys(), Qt::Key_Up);
    QVERIFY(find("searchField")->hasActiveFocus());

    // The Menu key on a row opens its menu with the first item current; the arrows and Return work in it, so
    // Copy URL is reachable without a pointer.
    QTest::keyClick(keys(), Qt::Key_Down);
    QQuickItem *row = focused();
    QObject *menu = row->property("contextMenu").value<QObject *>();
    QTest::keyClick(keys(), Qt::Key_Menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QCOMPARE(menu->property("currentIndex").toInt(), 0);
    QTest::keyClick(keys(), Qt::Key_Down);
    QTest::keyClick(keys(), Qt::Key_Return);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QCOMPARE(m_delegate->model()->toastMessage(), QStringLiteral("Copied localhost:%1").arg(screen.at(0)));

    // Shift+F10 from one of the row's buttons opens the same menu; Escape closes the menu, not the popup.
    QTRY_COMPARE(rowOf(focused()), row);
    QTest::keyClick(keys(), Qt::Key_Tab);
    QTest::keyClick(keys(), Qt::Key_Tab);
    QCOMPARE(focused()->objectName(), QStringLiteral("lockButton"));
    QTest::keyClick(keys(), Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::keyClick(keys(), Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QVERIFY(m_delegate->host()->isShown());
}

void TestPopup::returnStopsAndAltReturnKills()
{
    TarnwickModel *model = m_delegate->model();
    // A listener that ignores SIGTERM: Return asks politely and it stays; Alt+Return kills it.
    TestSupport::Listener stubborn;
    QVERIFY(stubborn.start({ QStringLiteral("--ignore-term"), m_marker }));
    model->setQuery(QString::number(stubborn.port()));
    QTRY_COMPARE(find("portList")->property("count").toInt(), 1);
    find("searchField")->forceActiveFocus();
    QTest::keyClick(keys(), Qt::Key_Down);
    QCOMPARE(portOf(focused()), stubborn.port());

    QTest::keyClick(keys(), Qt::Key_Return);
    QTRY_VERIFY(model->hasToast());
    QVERIFY(stubborn.isAlive());
    QTest::keyClick(keys(), Qt::Key_Return, Qt::AltModifier);
    QVERIFY(stubborn.waitGone());
    QCOMPARE(stubborn.exitStatus(), QProcess::CrashExit);
    QCOMPARE(stubborn.exitCode(), SIGKILL);

    // A locked row stops nothing from the keyboard, politely or not.
    TestSupport::Listener locked;
    QVERIFY(locked.start({ m_marker }));
    model->setQuery(QString::number(locked.port()));
    QTRY_COMPARE(find("portList")->property("count").toInt(), 1);
    PortEntry lockedEntry;
    lockedEntry.port = locked.port();
    lockedEntry.pid = locked.pid();
    model->toggleProtect(TarnwickPortEntry(lockedEntry));
    QTRY_VERIFY(
        find("portList")->property("count").toInt() == 1 && firstRow() && firstRow()->property("locked").toBool());
    find("searchField")->forceActiveFocus();
    QTest::keyClick(keys(), Qt::Key_Down);
    QTest::keyClick(keys(), Qt::Key_Return);
    QTest::keyClick(keys(), Qt::Key_Return, Qt::AltModifier);
    QTest::qWait(300);
    QVERIFY(locked.isAlive());
}

void TestPopup::typingAnywhereGoesToTheSearch()
{
    TarnwickModel *model = m_delegate->model();
    // From a row's button, from the row itself and from the tabs, a letter lands in the search field.
    QTest::keyClick(keys(), Qt::Key_Down);
    QTest::keyClick(keys(), Qt::Key_Tab);
    QCOMPARE(focused()->objectName(), QStringLiteral("openButton"));
    QTest::keyClick(keys(), Qt::Key_X);
    QVERIFY(find("searchField")->hasActiveFocus());
    QCOMPARE(model->query(), m_marker + QLatin1Char('x'));
    QTest::keyClick(keys(), Qt::Key_Backspace);
    QCOMPARE(model->query(), m_marker);

    QTest::keyClick(keys(), Qt::Key_Tab);
    QCOMPARE(focused()->objectName(), QStringLiteral("filterTabs"));
    QTest::keyClicks(keys(), QStringLiteral("-y"));
    QVERIFY(find("searchField")->hasActiveFocus());
    QCOMPARE(model->query(), m_marker + QStringLiteral("-y"));
    // Shortcuts are not text.
    QTest::keyClick(keys(), Qt::Key_Down);
    QTest::keyClick(keys(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(model->query(), m_marker + QStringLiteral("-y"));
}

void TestPopup::aShowAskedForBeforeLaunchingOpensOnceLaunched()
{
    // A second start during a slow first scan asks the running instance to show its popup before the host
    // exists; the request is kept rather than answered and dropped.
    m_delegate = std::make_unique<TarnwickDelegate>();
    m_delegate->showPopover();
    QVERIFY(!m_delegate->host());
    m_delegate->launch();
    QTRY_VERIFY_WITH_TIMEOUT(m_delegate->host(), 10000);
    QTRY_VERIFY(m_delegate->host()->isShown());
}

QTEST_MAIN(TestPopup)
#include "tst_popup.moc"
