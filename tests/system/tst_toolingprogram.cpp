// The two one-shot modes of the built program, driven from outside as a user or a packaging script would:
// no display, no platform chosen, a working directory of the test's own.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

struct Outcome {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString standardError;
};

const QStringList iconFiles
    = { "icon_16x16.png", "icon_16x16@2x.png", "icon_32x32.png", "icon_32x32@2x.png", "icon_128x128.png",
          "icon_128x128@2x.png", "icon_256x256.png", "icon_256x256@2x.png", "icon_512x512.png", "icon_512x512@2x.png" };
const QList<int> iconPixels = { 16, 32, 32, 64, 128, 256, 256, 512, 512, 1024 };

// Runs the program with nothing that would pick a platform or a scale for it, so it has to choose its own.
// home holds the program's config and runtime directories, so it never reads the real user's.
Outcome runProgram(const QStringList &arguments, const QString &workingDirectory, const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_QUICK_BACKEND" })
        environment.remove(QString::fromLatin1(name));
    // A scale the user set must not change the two pixels per point of the previews.
    environment.insert("QT_SCALE_FACTOR", "3");
    environment.insert("XDG_CONFIG_HOME", home + "/config");
    environment.insert("XDG_RUNTIME_DIR", home + "/runtime");

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral(TARNWICK_PATH), arguments);
    Outcome outcome;
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        outcome.standardError = QStringLiteral("did not finish: ") + process.errorString();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    outcome.exitStatus = process.exitStatus();
    outcome.standardError = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// True when every channel is within tolerance (0..255 units) and the pixel is opaque.
bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return actual.alpha() == 255 && std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QString describe(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace

class ToolingProgramTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_previews;
    QString m_icons;

    QString config() const { return m_root.filePath("home"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(QDir(m_root.path()).mkpath("home/config"));
        QVERIFY(QDir(m_root.path()).mkpath("home/runtime"));
        QVERIFY(QFile::setPermissions(
            m_root.filePath("home/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_previews = m_root.filePath("previews");
        m_icons = m_root.filePath("icons");
        const Outcome preview = runProgram({ "--render-preview", m_previews }, m_root.path(), config());
        QVERIFY2(
            preview.exitStatus == QProcess::NormalExit && preview.exitCode == 0, qPrintable(preview.standardError));
        QVERIFY2(preview.standardError.isEmpty(), qPrintable(preview.standardError));
        const Outcome icons = runProgram({ "--export-icon", m_icons }, m_root.path(), config());
        QVERIFY2(icons.exitStatus == QProcess::NormalExit && icons.exitCode == 0, qPrintable(icons.standardError));
    }

    void previewIsFramedOnTheGradient_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QColor>("topLeading");
        QTest::addColumn<QColor>("middle");
        QTest::addColumn<QColor>("bottomTrailing");
        QTest::addColumn<QColor>("surface");
        QTest::addRow("light") << "tarnwick-light.png" << rgb(0.56, 0.72, 0.96) << rgb(0.74, 0.68, 0.94)
                               << rgb(0.62, 0.84, 0.91) << rgb(0.96, 0.965, 0.978);
        QTest::addRow("dark") << "tarnwick-dark.png" << rgb(0.08, 0.09, 0.16) << rgb(0.12, 0.11, 0.24)
                              << rgb(0.06, 0.10, 0.18) << rgb(0.145, 0.149, 0.165);
    }

    void previewIsFramedOnTheGradient()
    {
        QFETCH(QString, file);
        QFETCH(QColor, topLeading);
        QFETCH(QColor, middle);
        QFETCH(QColor, bottomTrailing);
        QFETCH(QColor, surface);

        const QImage image(QDir(m_previews).filePath(file));
        QVERIFY2(!image.isNull(), qPrintable(file));
        // 364 by 432 points plus 24-point margins, at two pixels per point.
        QCOMPARE(image.size(), QSize(824, 960));

        // The gradient runs corner to corner; the other two corners sit at its middle colour. The bottom
        // corners lie in the faint edge of the shadow, hence the wider tolerance there.
        const int w = image.width() - 1;
        const int h = image.height() - 1;
        const struct {
            QPoint at;
            QColor expected;
            int tolerance;
        } gradient[] = {
            { { 0, 0 }, topLeading, 2 },
            { { w, 0 }, middle, 2 },
            { { 0, h }, middle, 6 },
            { { w, h }, bottomTrailing, 6 },
        };
        for (const auto &point : gradient)
            QVERIFY2(near(image.pixelColor(point.at), point.expected, point.tolerance),
                qPrintable(QStringLiteral("(%1, %2) is %3, expected %4")
                               .arg(point.at.x())
                               .arg(point.at.y())
                               .arg(describe(image.pixelColor(point.at)), describe(point.expected))));

        // Inside the frame, in the popover's own inset on either side, the opaque surface shows.
        for (const QPoint at : { QPoint(48 + 12, 468), QPoint(48 + 728 - 12, 300), QPoint(412, 48 + 10) })
            QVERIFY2(near(image.pixelColor(at), surface, 1),
                qPrintable(
                    QStringLiteral("(%1, %2) is %3").arg(at.x()).arg(at.y()).arg(describe(image.pixelColor(at)))));

        // The rounded frame leaves its corner to the gradient; the border sits just inside the straight edge.
        QVERIFY(!near(image.pixelColor(49, 49), surface, 8));
        QVERIFY(!near(image.pixelColor(412, 48), surface, 2));
    }

    void lightAndDarkPreviewsDiffer()
    {
        const QImage light(QDir(m_previews).filePath("tarnwick-light.png"));
        const QImage dark(QDir(m_previews).filePath("tarnwick-dark.png"));
        QCOMPARE(light.size(), dark.size());
        QVERIFY(light != dark);
        // Same composition, other scheme: the dark surface is darker at the same spot.
        QVERIFY(qGray(dark.pixel(60, 468)) + 100 < qGray(light.pixel(60, 468)));
    }

    void iconSetHasTenFiles()
    {
        QCOMPARE(QDir(m_icons).entryList(QDir::Files, QDir::Name).size(), iconFiles.size());
        for (qsizetype i = 0; i < iconFiles.size(); ++i) {
            const QImage icon(QDir(m_icons).filePath(iconFiles.at(i)));
            QVERIFY2(!icon.isNull(), qPrintable(iconFiles.at(i)));
            QCOMPARE(icon.size(), QSize(iconPixels.at(i), iconPixels.at(i)));
            QVERIFY(icon.hasAlphaChannel());
            const int last = icon.width() - 1;
            for (const QPoint corner : { QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last) })
                QCOMPARE(icon.pixelColor(corner).alpha(), 0);

            // The white glyph crosses the middle of the tile; the blue gradient surrounds it.
            const int centre = icon.width() / 2;
            const int reach = std::max(1, icon.width() / 16);
            bool white = false;
            for (int y = centre - reach; y <= centre + reach; ++y)
                for (int x = centre - reach; x <= centre + reach; ++x) {
                    const QColor c = icon.pixelColor(x, y);
                    white = white || (c.alpha() == 255 && c.red() > 235 && c.green() > 235 && c.blue() > 235);
                }
            QVERIFY2(white || icon.width() < 32, qPrintable(iconFiles.at(i)));
            const QColor fill = icon.pixelColor(icon.width() / 5, icon.width() / 2);
            QVERIFY2(fill.alpha() == 255 && fill.blue() > 200 && fill.red() < 100, qPrintable(describe(fill)));
        }
    }

    void smallestIconHasOnePixelBorder()
    {
        // At 16 pixels the square starts 1.52 px in and the border is 1 px wide, centred on its outline:
        // column 1 is lighter than the fill beside it, column 0 is empty.
        const QImage icon(QDir(m_icons).filePath("icon_16x16.png"));
        QVERIFY(!icon.isNull());
        const QColor outside = icon.pixelColor(0, 8);
        const QColor border = icon.pixelColor(1, 8);
        const QColor fill = icon.pixelColor(3, 8);
        QCOMPARE(outside.alpha(), 0);
        QVERIFY2(border.alpha() > 0, qPrintable(describe(border)));
        QCOMPARE(fill.alpha(), 255);
        // Un-premultiplied, the border pixel carries more white than the plain fill.
        QVERIFY2(border.red() > fill.red() + 10, qPrintable(describe(border) + " vs " + describe(fill)));
    }

    void argumentsChooseTheMode_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QString light = "/tarnwick-light.png";
        const QString dark = "/tarnwick-dark.png";
        const QString icon = "/icon_512x512@2x.png";

        QTest::addRow("export wins over a later preview") << QStringList { "--export-icon", "out", "--render-preview",
            "out2" } << QStringList { "out" + icon } << QStringList { "out2", "out" + light };
        QTest::addRow("export wins over an earlier preview")
            << QStringList { "--render-preview", "out", "--export-icon", "icons" } << QStringList { "icons" + icon }
            << QStringList { "out" };
        QTest::addRow("export as the last argument is ignored")
            << QStringList { "--render-preview", "out", "--export-icon" } << QStringList { "out" + light, "out" + dark }
            << QStringList { "out" + icon };
        QTest::addRow("the option after preview is its directory")
            << QStringList { "--render-preview", "--export-icon" }
            << QStringList { "--export-icon" + light, "--export-icon" + dark }
            << QStringList { "--export-icon" + icon };
        QTest::addRow("trailing separator is kept")
            << QStringList { "--render-preview", "out/" } << QStringList { "out/" + light } << QStringList {};
        QTest::addRow("the first export wins") << QStringList { "--export-icon", "first", "--export-icon", "second" }
                                               << QStringList { "first" + icon } << QStringList { "second" };
        QTest::addRow("missing parents are created") << QStringList { "unrelated", "--render-preview", "a/b/c" }
                                                     << QStringList { "a/b/c" + light } << QStringList {};
    }

    void argumentsChooseTheMode()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);

        QTemporaryDir work;
        QVERIFY(work.isValid());
        const Outcome outcome = runProgram(arguments, work.path(), config());
        QVERIFY2(
            outcome.exitStatus == QProcess::NormalExit && outcome.exitCode == 0, qPrintable(outcome.standardError));
        for (const QString &path : present)
            QVERIFY2(QFile::exists(work.filePath(path)), qPrintable(path));
        for (const QString &path : absent)
            QVERIFY2(!QFile::exists(work.filePath(path)), qPrintable(path));
    }

    void failuresExitNonZeroWithAMessage_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("message");
        QTest::addRow("export") << "--export-icon"
                                << "could not export the icon set";
        QTest::addRow("preview") << "--render-preview"
                                 << "ERROR: Failed to write";
    }

    void failuresExitNonZeroWithAMessage()
    {
        QFETCH(QString, option);
        QFETCH(QString, message);

        // A regular file where a directory would have to be: no directory can be made below it, even as root.
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QFile blocker(work.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const Outcome outcome = runProgram({ option, "blocker/out" }, work.path(), config());
        QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
        QVERIFY2(outcome.exitCode != 0, qPrintable(outcome.standardError));
        QVERIFY2(outcome.standardError.contains(message), qPrintable(outcome.standardError));
        QVERIFY2(outcome.standardError.contains("blocker/out"), qPrintable(outcome.standardError));
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "blocker" });
    }
};

QTEST_GUILESS_MAIN(ToolingProgramTest)
#include "tst_toolingprogram.moc"
