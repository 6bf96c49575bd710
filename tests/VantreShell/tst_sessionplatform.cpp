// Which platform the tray program asks Qt for, from the session's variables, before the application object
// exists; and that the choice does not leak into the environment of the programs it starts.
#include "VantreSessionPlatform.h"

#include <QtTest>

// Runs a table of session environments through chooseBeforeApplication() and restoreEnvironment()
// and checks QT_QPA_PLATFORM after each of the two calls. For every row init() clears the four
// variables, choice() sets them from the row's columns, has the platform chosen and then has the
// choice undone. The process environment carries the input and the result, so the variables must
// be set before the first call, and the restore must come after the checks on the choice.
class TestSessionPlatform : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void choice_data();
    void choice();

private:
    void set(const char *name, const QByteArray &value);
};

void TestSessionPlatform::init()
{
    // QtTest calls init() before each data row, so neither the real session's variables nor those
    // of the previous row reach the next one.
    for (const char *name : { "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "DISPLAY" })
        qunsetenv(name);
}

void TestSessionPlatform::set(const char *name, const QByteArray &value)
{
    // A null QByteArray stands for an absent variable, which is not the same as one that is set
    // but empty. The rows write QByteArray() for absent.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

void TestSessionPlatform::choice_data()
{
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("desktops");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("userPlatform");
    // What QT_QPA_PLATFORM holds while the application object is made; null: unset.
    QTest::addColumn<QByteArray>("platform");

    QTest::addRow("GNOME on Wayland runs on XWayland")
        << QByteArray("wayland") << QByteArray("GNOME") << QByteArray(":0") << QByteArray() << QByteArray("xcb");
    QTest::addRow("Ubuntu's GNOME names two desktops")
        << QByteArray("wayland") << QByteArray("ubuntu:GNOME") << QByteArray(":0") << QByteArray() << QByteArray("xcb");
    QTest::addRow("the desktop's name in another case")
        << QByteArray("wayland") << QByteArray("gnome") << QByteArray(":0") << QByteArray() << QByteArray("xcb");
    QTest::addRow("a platform the user named stays") << QByteArray("wayland") << QByteArray("GNOME") << QByteArray(":0")
                                                     << QByteArray("wayland") << QByteArray("wayland");
    QTest::addRow("GNOME on Wayland without XWayland keeps Qt's choice")
        << QByteArray("wayland") << QByteArray("GNOME") << QByteArray() << QByteArray() << QByteArray();
    QTest::addRow("GNOME on X11 keeps Qt's choice")
        << QByteArray("x11") << QByteArray("GNOME") << QByteArray(":0") << QByteArray() << QByteArray();
    QTest::addRow("Plasma on Wayland keeps Qt's choice")
        << QByteArray("wayland") << QByteArray("KDE") << QByteArray(":1") << QByteArray() << QByteArray();
    QTest::addRow("a desktop whose name only contains GNOME keeps Qt's choice")
        << QByteArray("wayland") << QByteArray("GNOME-Flashback-Like") << QByteArray(":0") << QByteArray()
        << QByteArray();
    QTest::addRow("sway keeps Qt's choice")
        << QByteArray("wayland") << QByteArray("sway") << QByteArray() << QByteArray() << QByteArray();
}

void TestSessionPlatform::choice()
{
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, desktops);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, userPlatform);
    QFETCH(QByteArray, platform);
    set("XDG_SESSION_TYPE", sessionType);
    set("XDG_CURRENT_DESKTOP", desktops);
    set("DISPLAY", display);
    set("QT_QPA_PLATFORM", userPlatform);

    const bool chose = VantreSessionPlatform::chooseBeforeApplication();
    // True is expected only when the call itself set the variable. GNOME on wayland with display
    // :0 expects xcb and has no user value, so true; with the user's own wayland neither is null,
    // so false.
    QCOMPARE(chose, !platform.isNull() && userPlatform.isNull());
    QCOMPARE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), !platform.isNull());
    if (!platform.isNull())
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), platform);

    // Once the application object exists, the programs it starts get the user's own setting back.
    VantreSessionPlatform::restoreEnvironment();
    // In the xcb rows the user had set nothing, so the variable has to be gone again, not merely
    // emptied.
    QCOMPARE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), !userPlatform.isNull());
    if (!userPlatform.isNull())
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), userPlatform);
}

QTEST_APPLESS_MAIN(TestSessionPlatform)
#include "tst_sessionplatform.moc"
