// Where the tray popup goes, as a pure function of the click hint, the pointer and the screen. Built with the
// undefined-behaviour sanitizer, so an overflow on extreme coordinates (any program on the bus may send them)
// ends the test.
#include "VantrePopupPlacement.h"
#include "VantrePopupWindowSway.h"

#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Checks popup placement in two ways: table-driven cases for the pure geometry functions, and one
// exchange over a local socket for the sway window move. For the geometry, each data method fills
// rows of inputs and an expected result, and the matching test method runs once per row. The tray
// corner rows go through trayCorner() and then place(), so they check where the popup lands. The
// socket case changes SWAYSOCK for the whole process and unsets it again at its end.
class TestPopupPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: the one ending in _data runs first and supplies the rows
    // for the slot without that suffix. Renaming one of a pair breaks the link.
    void anchor_data();
    void anchor();
    void place_data();
    void place();
    void trayCorner_data();
    void trayCorner();
    void swayMovesTheWindowWhereItWasPlaced();
};

void TestPopupPlacement::anchor_data()
{
    // Column names and types must match the QFETCH lines in anchor(), because the lookup is by
    // name at run time and the compiler does not check it.
    QTest::addColumn<QPoint>("hint");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("expected");

    QTest::addRow("hint near the pointer wins") << QPoint(1500, 12) << QPoint(1490, 8) << QPoint(1500, 12);
    QTest::addRow("no hint") << QPoint(0, 0) << QPoint(1490, 8) << QPoint(1490, 8);
    QTest::addRow("panel-relative hint") << QPoint(40, 10) << QPoint(1490, 8) << QPoint(1490, 8);
    // x matches exactly but y is 592 away, so closeness on one axis alone must not be enough.
    QTest::addRow("hint off in y only") << QPoint(1490, 600) << QPoint(1490, 8) << QPoint(1490, 8);
    // The limit itself still counts as near: the hint is exactly pointerTolerance away in x and is
    // kept.
    QTest::addRow("hint at the tolerance") << QPoint(1490 + VantrePopupPlacement::pointerTolerance,
        8) << QPoint(1490, 8) << QPoint(1490 + VantrePopupPlacement::pointerTolerance, 8);
    // INT_MIN - 1490 does not fit in an int, so the distance to the pointer cannot be taken with
    // plain int subtraction.
    QTest::addRow("hint at INT_MIN") << QPoint(INT_MIN, INT_MIN) << QPoint(1490, 8) << QPoint(1490, 8);
    QTest::addRow("hint at INT_MAX") << QPoint(INT_MAX, INT_MAX) << QPoint(1490, 8) << QPoint(1490, 8);
    // The hint loses here and the pointer is itself extreme, so the expected value is the pointer
    // after clamped(), not the raw point.
    QTest::addRow("hint at INT_MIN, pointer at INT_MAX")
        << QPoint(INT_MIN, INT_MAX) << QPoint(INT_MAX, INT_MIN) << VantrePopupPlacement::clamped(INT_MAX, INT_MIN);
}

void TestPopupPlacement::anchor()
{
    QFETCH(QPoint, hint);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, expected);
    QCOMPARE(VantrePopupPlacement::anchor(hint, pointer), expected);
}

void TestPopupPlacement::place_data()
{
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");

    const QRect screen(0, 0, 1920, 1080);
    const QSize popup(364, 420);
    // Both gaps come from the placement code, so the expected frames follow a change of spacing.
    // The popup size is written out in the rows: 182 is half of its 364 width.
    const int gap = VantrePopupPlacement::gap;
    const int edge = VantrePopupPlacement::edgeGap;
    QTest::addRow("below the point, centred")
        << QPoint(1000, 10) << popup << screen << screen << QRect(1000 - 182, 10 + gap, 364, 420);
    // The panel takes the top 32 pixels and the anchor lies inside it at y 12. The frame therefore
    // starts at 32 + edge, measured from the area and not from the anchor.
    QTest::addRow("top panel pushes it below the panel")
        << QPoint(1000, 12) << popup << screen << QRect(0, 32, 1920, 1048) << QRect(818, 32 + edge, 364, 420);
    QTest::addRow("above the point for a bottom panel")
        << QPoint(1000, 1065) << popup << screen << QRect(0, 0, 1920, 1048) << QRect(818, 1048 - 420 - edge, 364, 420);
    // The anchor is inside the area, but 900 + 420 passes the bottom at 1048, so the popup flips
    // above the point and keeps gap from it.
    QTest::addRow("above, point above the panel edge")
        << QPoint(1000, 900) << popup << screen << QRect(0, 0, 1920, 1048) << QRect(818, 900 - gap - 420, 364, 420);
    // Centring would give x 1910 - 182 = 1728 and a right end of 2092, past 1920, so the frame is
    // shifted left until edge remains.
    QTest::addRow("kept off the right edge")
        << QPoint(1910, 10) << popup << screen << screen << QRect(1920 - 364 - edge, 10 + gap, 364, 420);
    QTest::addRow("kept off the left edge")
        << QPoint(20, 10) << popup << screen << screen << QRect(edge, 10 + gap, 364, 420);
    QTest::addRow("left dock narrows the area")
        << QPoint(30, 10) << popup << screen << QRect(64, 0, 1856, 1080) << QRect(64 + edge, 10 + gap, 364, 420);
    // The screen starts at x 1920, so its right side is 1920 + 1920 = 3840. A placement that
    // assumed an origin of 0 would fail here.
    QTest::addRow("second screen to the right")
        << QPoint(3800, 5) << popup << QRect(1920, 0, 1920, 1080) << QRect(1920, 28, 1920, 1052)
        << QRect(3840 - 364 - edge, 28 + edge, 364, 420);
    // 900 pixels cannot fit in 576, so the top wins and the lower end runs out of the area.
    QTest::addRow("taller than the area starts at its top")
        << QPoint(500, 10) << QSize(364, 900) << QRect(0, 0, 800, 600) << QRect(0, 24, 800, 576)
        << QRect(318, 24 + edge, 364, 900);
    QTest::addRow("no available geometry uses the screen")
        << QPoint(1000, 10) << popup << screen << QRect() << QRect(818, 10 + gap, 364, 420);
    // Extreme anchors end up at the nearest corner of the area, its gap off the edges.
    QTest::addRow("anchor at INT_MIN") << QPoint(INT_MIN, INT_MIN) << popup << screen << screen
                                       << QRect(edge, edge, 364, 420);
    QTest::addRow("anchor at INT_MAX") << QPoint(INT_MAX, INT_MAX) << popup << screen << screen
                                       << QRect(1920 - 364 - edge, 1080 - 420 - edge, 364, 420);
    QTest::addRow("anchor at INT_MIN, INT_MAX")
        << QPoint(INT_MIN, INT_MAX) << popup << screen << screen << QRect(edge, 1080 - 420 - edge, 364, 420);
}

void TestPopupPlacement::place()
{
    QFETCH(QPoint, anchor);
    QFETCH(QSize, size);
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(VantrePopupPlacement::place(anchor, size, screen, available), expected);
}

void TestPopupPlacement::trayCorner_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    // The popup's frame when placed from the corner: against the panel, at the tray's end, inside the area.
    QTest::addColumn<QRect>("expected");

    const QRect screen(0, 0, 1280, 800);
    const int edge = VantrePopupPlacement::edgeGap;
    QTest::addRow("bottom panel: above it, at the right")
        << screen << QRect(0, 0, 1280, 756) << QRect(1280 - 364 - edge, 756 - 420 - edge, 364, 420);
    QTest::addRow("top bar: below it, at the right")
        << screen << QRect(0, 32, 1280, 768) << QRect(1280 - 364 - edge, 32 + edge, 364, 420);
    QTest::addRow("right panel: beside it, at the bottom")
        << screen << QRect(0, 0, 1216, 800) << QRect(1216 - 364 - edge, 800 - 420 - edge, 364, 420);
    QTest::addRow("left panel: beside it, at the bottom")
        << screen << QRect(64, 0, 1216, 800) << QRect(64 + edge, 800 - 420 - edge, 364, 420);
    // The area ends at 24 + 732 = 756, leaving 44 pixels at the bottom against 24 at the top. The
    // thicker strip decides the corner.
    QTest::addRow("a bottom panel and a thinner top one: the bottom one holds the tray")
        << screen << QRect(0, 24, 1280, 732) << QRect(1280 - 364 - edge, 756 - 420 - edge, 364, 420);
    QTest::addRow("no panel known: the top-right corner")
        << screen << screen << QRect(1280 - 364 - edge, edge, 364, 420);
    QTest::addRow("second screen with a top bar")
        << QRect(1280, 0, 1920, 1080) << QRect(1280, 28, 1920, 1052) << QRect(3200 - 364 - edge, 28 + edge, 364, 420);
}

void TestPopupPlacement::trayCorner()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    const QPoint corner = VantrePopupPlacement::trayCorner(screen, available);
    // The corner is not compared directly: it may change as long as place() turns it into the
    // expected frame.
    QCOMPARE(VantrePopupPlacement::place(corner, QSize(364, 420), screen, available), expected);
}

void TestPopupPlacement::swayMovesTheWindowWhereItWasPlaced()
{
    // A stand-in for sway's IPC socket: sway refuses to run as root, and what matters here is the message.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("sway-ipc.sock")));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(server >= 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The size leaves out the terminating nul, which the zero-initialised address supplies.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::bind(server, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    // Listening must start before the calls below. The backlog lets their connections complete and
    // their data wait in the socket until this same thread accepts them.
    QCOMPARE(::listen(server, 4), 0);

    // Without the variable both functions must report false, even when the test is started from
    // within a sway session.
    qunsetenv("SWAYSOCK");
    QVERIFY(!VantrePopupWindowSway::available());
    QVERIFY(!VantrePopupWindowSway::moveOwnWindows(QPoint(10, 20), true, 4));
    qputenv("SWAYSOCK", path);
    // Under a top bar the workspace's top is the bar's edge.
    QVERIFY(VantrePopupWindowSway::moveOwnWindows(QPoint(916, 30), true, 4));

    QByteArray received;
    for (int connection = 0; connection < 2; ++connection) {
        // available() connects once too; the command comes on the last connection.
        const int client = ::accept(server, nullptr, nullptr);
        QVERIFY(client >= 0);
        received.clear();
        // The sender keeps the socket open for the answer; the message comes whole in one piece.
        char buffer[512];
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        // A connection closed without sending anything reads as 0 bytes, leaving received empty,
        // and the loop goes on to the next one.
        if (n > 0)
            received.append(buffer, n);
        ::close(client);
        if (!received.isEmpty())
            break;
    }
    ::close(server);
    qunsetenv("SWAYSOCK");

    // The y of 30 does not appear in the command; the third argument, 4, takes its place. The pid
    // criterion limits the move to this process's windows.
    const QByteArray command
        = QStringLiteral("[pid=%1] move position 916 px 4 px").arg(QCoreApplication::applicationPid()).toUtf8();
    QVERIFY(received.startsWith("i3-ipc"));
    quint32 header[2];
    QVERIFY(received.size() >= 14);
    // The message is 6 bytes of magic, then two 32-bit numbers in native byte order, then the
    // command. Copying avoids a misaligned read at offset 6. With pid 1234 the command has 36
    // bytes, so the length field holds 36 and the whole message is 50 bytes.
    std::memcpy(header, received.constData() + 6, sizeof header);
    QCOMPARE(header[0], quint32(command.size()));
    // Type 0 asks sway to run the payload as a command.
    QCOMPARE(header[1], 0u);
    QCOMPARE(received.mid(14), command);
}

// Only a QCoreApplication is created, so the tests need no display.
QTEST_GUILESS_MAIN(TestPopupPlacement)
#include "tst_popupplacement.moc"
