// The application's own delegate, model and popup host in this process, on real listeners: the popover view in
// the real popup window, driven the way people use it. No status item: the bus address is one that does not
// exist (set by the test's registration), so the host runs on its fallback and nothing reaches a desktop.
#include "PortRecords.h"
#include "TarnwickDelegate.h"
#include "TarnwickModel.h"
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

    void windowFollowsThePanelSwapWithoutBindingLoops();
    void aMenuLeftOpenClosesWithThePopup();

private:
    QQuickItem *view() const { return m_delegate->host()->popover()->content(); }
    QQuickItem *find(const char *name) const { return view()->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    QQuickItem *firstRow() const;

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
    QTRY_COMPARE(find("portList")->property("count").toInt(), listenerCount);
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

void TestPopup::windowFollowsThePanelSwapWithoutBindingLoops()
{
    // Back from the settings panel after a scan landed behind it, the list lays its rows out again inside the
    // scene's layout pass while the window follows the view's height; resizing the scene right there re-entered
    // the view's height bindings and left the window too short for the list.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop")));
    VantrePopupWindow *popup = m_delegate->host()->popover();
    TarnwickModel *model = m_delegate->model();
    QTRY_COMPARE(popup->height(), popup->contentSize().height());
    const int mainHeight = popup->height();
    // The list area is full: header, controls and footer around 288 points of rows.
    QVERIFY(mainHeight > 288 + 100);

    model->setShowSettings(true);
    QTRY_VERIFY(popup->height() < mainHeight - 150);
    QTRY_COMPARE(popup->height(), popup->contentSize().height());
    QSignalSpy scanned(model, &TarnwickModel::snapshotChanged);
    model->refresh();
    QTRY_VERIFY(scanned.count() > 0);
    model->setShowSettings(false);
    QTRY_COMPARE(popup->height(), mainHeight);
    // The scene fills the window once the event loop has passed the size on.
    QTRY_COMPARE(popup->quickWidget()->size(), popup->size());
    QCOMPARE(find("portList")->height(), 288.0);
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
    QTest::keyClick(host->popover()->quickWidget(), Qt::Key_Z);
    QCOMPARE(m_delegate->model()->query(), m_marker + QLatin1Char('z'));
    QVERIFY(shown(find("emptyCard")));
}

QTEST_MAIN(TestPopup)
#include "qa_tst_popup.moc"
