// The built tarnwick's popup as it lands on a screen, with a compositor and without one, in both schemes: its
// window, its frame's pixels, where it stands. Each case is a desktop of its own (Xvfb, a private session bus, a
// backdrop window of one colour, the stand-in portal for the scheme, xcompmgr when composited, or picom drawing
// shadows of its own); the popup is opened by a second start, below the pointer, which stands at the screen's
// right edge.
#include "PopupWindowLookup.h"
#include "TestChildProcess.h"
#include "TestSessionBus.h"
#include "TestXServer.h"
#include "VantrePopoverFrame.h"
#include "VantrePopupPlacement.h"
#include "VantreStyle.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
constexpr QSize screenSize(1280, 800);
constexpr int windowTimeoutMs = 10000;

int difference(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

int lightness(QColor c)
{
    return (c.red() + c.green() + c.blue()) / 3;
}

// A desktop of one colour: a plain window over the whole screen, below everything mapped later. It notes where it
// is pressed, as the window beneath the popup would.
class Backdrop {
public:
    ~Backdrop()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool show(const QByteArray &display, QColor colour)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(display.constData(), &screenNumber);
        if (!m_connection || xcb_connection_has_error(m_connection))
            return false;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const xcb_window_t window = xcb_generate_id(m_connection);
        const uint32_t values[] = { colour.rgb() & 0xffffffu, 1u, XCB_EVENT_MASK_BUTTON_PRESS };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, quint16(screenSize.width()),
            quint16(screenSize.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, window);
        auto *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        const bool ok = geometry != nullptr;
        std::free(geometry);
        return ok;
    }

    // The places of the presses that reached it since the last call.
    QList<QPoint> presses()
    {
        QList<QPoint> result;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
                const auto *press = reinterpret_cast<const xcb_button_press_event_t *>(event);
                result.append(QPoint(press->event_x, press->event_y));
            }
            std::free(event);
        }
        return result;
    }

private:
    xcb_connection_t *m_connection = nullptr;
};
} // namespace

class TestPopupFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void frame_data();
    void frame();

private:
    QString run(const QString &program, const QStringList &args);
    QProcessEnvironment environment() const;
    std::unique_ptr<QProcess> start(const QString &program, const QStringList &args = {});
    std::optional<QRect> popupGeometry();

    TestSupport::XServer m_xvfb;
    std::unique_ptr<TestSupport::SessionBus> m_bus;
    QTemporaryDir m_home;
    std::vector<std::unique_ptr<QProcess>> m_children;
};

void TestPopupFrame::initTestCase()
{
    for (const char *tool : { "Xvfb", "xdotool", "import", "xcompmgr" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(u"%1 is not installed"_s.arg(QString::fromLatin1(tool))));
    QVERIFY(m_home.isValid());
    QVERIFY(QDir(m_home.path()).mkpath(u"config"_s));
    QVERIFY(QDir(m_home.path()).mkpath(u"runtime"_s));
    QFile::setPermissions(
        m_home.filePath(u"runtime"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestPopupFrame::cleanup()
{
    // Newest first: tarnwick before the portal and the compositor, the bus and the X server last.
    while (!m_children.empty()) {
        TestSupport::endProcess(*m_children.back());
        m_children.pop_back();
    }
    m_bus.reset();
    m_xvfb.stop();
}

QProcessEnvironment TestPopupFrame::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "WAYLAND_DISPLAY", "SESSION_MANAGER", "XDG_CURRENT_DESKTOP", "QT_QUICK_CONTROLS_STYLE",
             "DBUS_SYSTEM_BUS_ADDRESS", "QT_SCALE_FACTOR" })
        env.remove(QString::fromLatin1(name));
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"DISPLAY"_s, QString::fromLatin1(m_xvfb.display()));
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus ? m_bus->address() : QString());
    env.insert(u"HOME"_s, m_home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
    env.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"runtime"_s));
    return env;
}

std::unique_ptr<QProcess> TestPopupFrame::start(const QString &program, const QStringList &args)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    TestSupport::stopWithTest(*process);
    process->start(program, args);
    process->waitForStarted();
    return process;
}

QString TestPopupFrame::run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStandardPaths::findExecutable(program), args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<QRect> TestPopupFrame::popupGeometry()
{
    return SystemTest::popupGeometry(
        [this](const QString &program, const QStringList &args) { return run(program, args); });
}

void TestPopupFrame::frame_data()
{
    QTest::addColumn<bool>("composited");
    QTest::addColumn<bool>("dark");
    // The compositor starts only after the program, as an autostart at login can have it.
    QTest::addColumn<bool>("compositorLate");
    // The compositor draws a shadow under every window (picom with shadows on, as in many setups).
    QTest::addColumn<bool>("compositorShadows");
    // The hardest desktops: the popup's own opaque colour, so only the frame can tell the two apart.
    QTest::addRow("opaque light") << false << false << false << false;
    QTest::addRow("opaque dark") << false << true << false << false;
    QTest::addRow("composited light") << true << false << false << false;
    QTest::addRow("composited dark") << true << true << false << false;
    QTest::addRow("composited after the program") << true << false << true << false;
    QTest::addRow("composited with the compositor's shadows") << true << false << false << true;
}

void TestPopupFrame::frame()
{
    QFETCH(bool, composited);
    QFETCH(bool, dark);
    QFETCH(bool, compositorLate);
    QFETCH(bool, compositorShadows);
    const QColor desktop = VantreStyle::popoverOpaque(vantreScheme(dark));

    QVERIFY2(m_xvfb.start(screenSize), "Xvfb did not start");
    m_bus = std::make_unique<TestSupport::SessionBus>();
    QVERIFY2(m_bus->start(), "dbus-daemon did not start");
    Backdrop backdrop;
    QVERIFY(backdrop.show(m_xvfb.display(), desktop));
    // picom, with the shadows that many setups turn on; xcompmgr -c draws them too but has no way for a window to
    // opt out.
    const QString picom = QStandardPaths::findExecutable(u"picom"_s);
    if (compositorShadows && picom.isEmpty())
        QSKIP("picom is not installed");
    const auto startCompositor = [this, compositorShadows, picom] {
        if (compositorShadows)
            m_children.push_back(
                start(picom, { u"--config"_s, u"/dev/null"_s, u"--shadow"_s, u"--backend"_s, u"xrender"_s }));
        else
            m_children.push_back(start(QStandardPaths::findExecutable(u"xcompmgr"_s)));
        QTest::qWait(500); // it claims the compositing selection as it starts
    };
    if (composited && !compositorLate)
        startCompositor();
    auto portal = start(QStringLiteral(PORTAL_PATH), { u"--color-scheme"_s, dark ? u"1"_s : u"2"_s });
    QVERIFY(portal->waitForReadyRead(5000));
    m_children.push_back(std::move(portal));
    m_children.push_back(start(QStringLiteral(TARNWICK_PATH)));
    QTest::qWait(1500); // registered as the running instance
    if (composited && compositorLate)
        startCompositor();

    // A second start opens the running one's popup below the pointer, here at the screen's right edge.
    run(u"xdotool"_s, { u"mousemove"_s, QString::number(screenSize.width() - 2), u"12"_s });
    auto second = start(QStringLiteral(TARNWICK_PATH));
    QVERIFY(second->waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(popupGeometry().has_value(), windowTimeoutMs);
    QTest::qWait(500); // the first frames reach the X server
    const QRect window = *popupGeometry();

    // Steady size: the content's 364 by 432 points, and around it, over a compositor, the shadow's margins.
    const QMarginsF shadow = VantrePopoverFrame::shadowMargins;
    const QMargins margins = composited
        ? QMargins(int(shadow.left()), int(shadow.top()), int(shadow.right()), int(shadow.bottom()))
        : QMargins();
    const QRect frame = window.marginsRemoved(margins);
    QCOMPARE(frame.size(), QSize(364, 432));
    // Never flush against the screen's edge: the visible frame keeps its gap.
    QCOMPARE(frame.right(), screenSize.width() - 1 - VantrePopupPlacement::edgeGap);
    QVERIFY(frame.top() >= VantrePopupPlacement::edgeGap);

    const QString shot = QStringLiteral(SCREENSHOT_DIR "/popup-frame-%1-%2%3.png")
                             .arg(composited ? u"composited"_s : u"opaque"_s, dark ? u"dark"_s : u"light"_s,
                                 compositorLate          ? u"-late"_s
                                     : compositorShadows ? u"-shadows"_s
                                                         : QString());
    run(u"import"_s, { u"-window"_s, u"root"_s, shot });
    const QImage image = QImage(shot).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), screenSize);
    const auto at = [&](int x, int y) { return image.pixelColor(frame.x() + x, frame.y() + y); };
    const int middle = frame.height() / 2;

    // The plate is the scheme's: dark on the dark desktop, light on the light one.
    const QColor plate = at(6, middle);
    QVERIFY2(dark ? lightness(plate) < 80 : lightness(plate) > 200, qPrintable(plate.name()));
    if (composited) {
        // Rounded: the desktop shows in the corner, outside the curve.
        QVERIFY2(difference(at(1, 1), desktop) <= 12, qPrintable(at(1, 1).name()));
        // What sets it off a desktop of its own colour is the soft shadow: beside it and below it, fading out
        // inside the margin, so the window's edge cuts nothing off.
        for (const QPoint outside :
            { QPoint(-2, middle), QPoint(frame.width() + 1, middle), QPoint(frame.width() / 2, frame.height() + 8) }) {
            const QColor shade = at(outside.x(), outside.y());
            QVERIFY2(lightness(shade) + 4 <= lightness(desktop),
                qPrintable(u"%1 beside desktop %2 at %3,%4"_s.arg(shade.name(), desktop.name())
                               .arg(outside.x())
                               .arg(outside.y())));
        }
        const QColor edgeOfWindow = image.pixelColor(frame.center().x(), window.bottom());
        QVERIFY2(difference(edgeOfWindow, desktop) <= 6, qPrintable(edgeOfWindow.name()));
        // Nothing of a compositor's shadow either, which would darken the margin's far edge and the desktop beyond
        // the window's rectangle (xcompmgr's lies up and left of it).
        for (const QPoint beyond : { QPoint(window.left() + 1, window.center().y()),
                 QPoint(window.left() - 4, window.center().y()), QPoint(window.center().x(), window.top() + 1),
                 QPoint(window.center().x(), window.top() - 4), QPoint(window.center().x(), window.bottom() + 4) }) {
            if (!image.rect().contains(beyond))
                continue;
            const QColor pixel = image.pixelColor(beyond);
            QVERIFY2(difference(pixel, desktop) <= 6,
                qPrintable(
                    u"%1 on desktop %2 at %3,%4"_s.arg(pixel.name(), desktop.name()).arg(beyond.x()).arg(beyond.y())));
        }

        // The margin looks like desktop and acts like it: a press there closes the popup, and the window beneath
        // gets the click.
        backdrop.presses();
        const QPoint inMargin(window.x() + 4, window.y() + window.height() / 2);
        run(u"xdotool"_s,
            { u"mousemove"_s, QString::number(inMargin.x()), QString::number(inMargin.y()), u"click"_s, u"1"_s });
        QTRY_VERIFY_WITH_TIMEOUT(!popupGeometry().has_value(), windowTimeoutMs);
        QList<QPoint> pressed;
        QTRY_VERIFY_WITH_TIMEOUT((pressed += backdrop.presses()).contains(inMargin), windowTimeoutMs);
        QCOMPARE(pressed.size(), 1);
    } else {
        // Without a shadow the outline does it, on every side, and runs square into the corners.
        for (const QPoint edge : { QPoint(0, middle), QPoint(frame.width() - 1, middle), QPoint(frame.width() / 2, 0),
                 QPoint(frame.width() / 2, frame.height() - 1), QPoint(0, 0) }) {
            const QColor outline = at(edge.x(), edge.y());
            QVERIFY2(difference(outline, desktop) >= 30,
                qPrintable(u"outline %1 on desktop %2 at %3,%4"_s.arg(outline.name(), desktop.name())
                               .arg(edge.x())
                               .arg(edge.y())));
        }
    }
}

QTEST_GUILESS_MAIN(TestPopupFrame)
#include "tst_popupframe.moc"
