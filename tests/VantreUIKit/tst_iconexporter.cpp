#include "VantreGlyphs.h"
#include "VantreIconExporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QScopeGuard>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using VantreIconExporter::exportIconset;

namespace {

const QColor top = QColor::fromRgbF(0.14f, 0.6f, 1.0f);
const QColor bottom = QColor::fromRgbF(0.02f, 0.34f, 0.88f);

struct Row {
    QString name;
    int pixels;
};

const QList<Row> iconTable = {
    { "icon_16x16.png", 16 },
    { "icon_16x16@2x.png", 32 },
    { "icon_32x32.png", 32 },
    { "icon_32x32@2x.png", 64 },
    { "icon_128x128.png", 128 },
    { "icon_128x128@2x.png", 256 },
    { "icon_256x256.png", 256 },
    { "icon_256x256@2x.png", 512 },
    { "icon_512x512.png", 512 },
    { "icon_512x512@2x.png", 1024 },
};

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList tableNames(qsizetype count = iconTable.size())
{
    QStringList names;
    for (qsizetype i = 0; i < count; ++i)
        names << iconTable[i].name;
    names.sort();
    return names;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes CAP_DAC_OVERRIDE out of this thread's effective capabilities, or puts it back from the permitted ones,
// so that permission bits bind root as they bind everyone else.
bool setDacOverride(bool on)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const quint32 bit = 1u << CAP_DAC_OVERRIDE;
    data[0].effective = on ? data[0].effective | (data[0].permitted & bit) : data[0].effective & ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

class TestVantreIconExporter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesTheTenFilesIntoNewDirectories();
    void sameSizeFilesAreIdentical();
    void exportingAgainOverwrites();
    void directoryThatCannotBeCreatedFailsBeforeWriting();
    void failedFileKeepsEarlierOnesAndLeavesNothingPartial_data();
    void failedFileKeepsEarlierOnesAndLeavesNothingPartial();
    void writeFailingMidwayLeavesNoTruncatedFile();
    void unwritableDirectoryFailsAndKeepsTheOldSet();

    void borderAndCorners_data();
    void borderAndCorners();
    void gradientRunsFromBottomColourUp();
    void glyphIsWhiteFittedAndCentred_data();
    void glyphIsWhiteFittedAndCentred();
    void unknownSymbolGivesIconWithoutGlyph();

    void themeHoldsEverySizeAndAVectorIcon();
};

void TestVantreIconExporter::writesTheTenFilesIntoNewDirectories()
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("a/b/Tarnwick.iconset"));
    QString error;
    QVERIFY2(exportIconset(dir, QStringLiteral("network"), top, bottom, &error), qPrintable(error));

    QCOMPARE(entries(dir), tableNames());
    for (const Row &row : iconTable) {
        QImage image(QDir(dir).filePath(row.name));
        QVERIFY2(!image.isNull(), qPrintable(row.name));
        QCOMPARE(image.size(), QSize(row.pixels, row.pixels));
        QVERIFY(image.hasAlphaChannel());
        // White glyph ink at the centre of every size that resolves it.
        if (row.pixels >= 64)
            QCOMPARE(image.pixelColor(row.pixels / 2, row.pixels / 2).rgba(), qRgba(255, 255, 255, 255));
    }
}

void TestVantreIconExporter::sameSizeFilesAreIdentical()
{
    QTemporaryDir tmp;
    QString error;
    QVERIFY2(exportIconset(tmp.path(), QStringLiteral("network"), top, bottom, &error), qPrintable(error));
    const auto bytes = [&](const char *name) {
        QFile file(tmp.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY(!bytes("icon_32x32.png").isEmpty());
    QCOMPARE(bytes("icon_16x16@2x.png"), bytes("icon_32x32.png"));
    QCOMPARE(bytes("icon_128x128@2x.png"), bytes("icon_256x256.png"));
    QCOMPARE(bytes("icon_256x256@2x.png"), bytes("icon_512x512.png"));
}

void TestVantreIconExporter::exportingAgainOverwrites()
{
    QTemporaryDir tmp;
    QString error;
    QVERIFY2(exportIconset(tmp.path(), QStringLiteral("network"), top, bottom, &error), qPrintable(error));
    QVERIFY2(exportIconset(tmp.path(), QStringLiteral("network"), Qt::red, Qt::red, &error), qPrintable(error));
    QCOMPARE(entries(tmp.path()), tableNames());
    for (const Row &row : iconTable) {
        const QImage image(tmp.filePath(row.name));
        const QColor inside = image.pixelColor(int(0.16 * row.pixels), row.pixels / 2);
        QVERIFY2(distance(inside, Qt::red) < 8, qPrintable(row.name));
    }
}

void TestVantreIconExporter::directoryThatCannotBeCreatedFailsBeforeWriting()
{
    // A regular file where a parent directory should be: mkdir fails even for root.
    QTemporaryDir tmp;
    QFile blocker(tmp.filePath(QStringLiteral("plain-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString dir = tmp.filePath(QStringLiteral("plain-file/icons"));
    QString error;
    QVERIFY(!exportIconset(dir, QStringLiteral("network"), top, bottom, &error));
    QCOMPARE(error, dir + QStringLiteral(": cannot create the directory"));
    // Null: the caller does not want the reason, and the failure is still reported.
    QVERIFY(!exportIconset(dir, QStringLiteral("network"), top, bottom, nullptr));
    QCOMPARE(entries(tmp.path()), QStringList { QStringLiteral("plain-file") });
}

void TestVantreIconExporter::failedFileKeepsEarlierOnesAndLeavesNothingPartial_data()
{
    QTest::addColumn<int>("failing");
    for (int i = 0; i < iconTable.size(); ++i)
        QTest::addRow("%s", qPrintable(iconTable[i].name)) << i;
}

void TestVantreIconExporter::failedFileKeepsEarlierOnesAndLeavesNothingPartial()
{
    // A directory in the place of one file makes exactly that write fail; which files exist afterwards shows
    // the order of writing and that nothing was left half-written.
    QFETCH(int, failing);
    QTemporaryDir tmp;
    const QString blocked = tmp.filePath(iconTable[failing].name);
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/occupied")));
    QString error;
    QVERIFY(!exportIconset(tmp.path(), QStringLiteral("network"), top, bottom, &error));
    QVERIFY2(error.startsWith(blocked + QStringLiteral(": ")), qPrintable(error));
    QStringList expected = tableNames(failing);
    expected << iconTable[failing].name;
    expected.sort();
    QCOMPARE(entries(tmp.path()), expected);
    QCOMPARE(entries(blocked), QStringList { QStringLiteral("occupied") });
    for (int i = 0; i < failing; ++i)
        QCOMPARE(QImage(tmp.filePath(iconTable[i].name)).width(), iconTable[i].pixels);
}

void TestVantreIconExporter::writeFailingMidwayLeavesNoTruncatedFile()
{
    // A file size limit makes the first file larger than the 256-pixel one fail part-way through its write,
    // as a full disk would: the icons before it stay, and neither a truncated PNG nor a temporary file is left.
    QTemporaryDir reference;
    QString error;
    QVERIFY2(exportIconset(reference.path(), QStringLiteral("network"), top, bottom, &error), qPrintable(error));
    const qint64 limit = QFileInfo(reference.filePath(QStringLiteral("icon_256x256.png"))).size() + 1;
    int fits = 0;
    while (fits < iconTable.size() && QFileInfo(reference.filePath(iconTable[fits].name)).size() <= limit)
        ++fits;
    QVERIFY(fits < iconTable.size());

    QTemporaryDir tmp;
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    error.clear();
    const bool exported = exportIconset(tmp.path(), QStringLiteral("network"), top, bottom, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY2(!exported, "the failed write was reported as success");
    QVERIFY(!error.isEmpty());
    QStringList written;
    for (const QString &name : entries(tmp.path())) {
        const QImage image(tmp.filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name + QStringLiteral(" is not a whole PNG")));
        written << name;
    }
    QCOMPARE(written, tableNames(fits));
    QVERIFY2(error.contains(tmp.filePath(iconTable[fits].name)), qPrintable(error));
}

void TestVantreIconExporter::unwritableDirectoryFailsAndKeepsTheOldSet()
{
    // A set exported before, in a directory that no longer takes new entries, with the files themselves still
    // writable: exporting again must fail on the first file and name it, and must not write the old files in
    // place (so a failure half-way cannot leave a set of mixed colours). Root drops, for the length of the check,
    // the capability that lets it ignore permission bits.
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("Tarnwick.iconset"));
    QString error;
    QVERIFY2(exportIconset(dir, QStringLiteral("network"), top, bottom, &error), qPrintable(error));
    QHash<QString, QByteArray> before;
    for (const Row &row : iconTable)
        before.insert(row.name, readAll(QDir(dir).filePath(row.name)));

    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
    const bool root = ::geteuid() == 0;
    const auto restore = qScopeGuard([&] {
        if (root)
            setDacOverride(true);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    if (root && !setDacOverride(false))
        QSKIP(qPrintable(QStringLiteral("cannot drop CAP_DAC_OVERRIDE: %1").arg(qt_error_string(errno))));
    QFile probe(QDir(dir).filePath(QStringLiteral("probe")));
    QVERIFY2(!probe.open(QIODevice::WriteOnly), "the directory still takes new files");

    error.clear();
    QVERIFY(!exportIconset(dir, QStringLiteral("network"), Qt::red, Qt::red, &error));
    const QString first = QDir(dir).filePath(iconTable[0].name);
    QVERIFY2(error.startsWith(first + QStringLiteral(": ")) && error.size() > first.size() + 2, qPrintable(error));
    QCOMPARE(entries(dir), tableNames());
    for (const Row &row : iconTable)
        QVERIFY2(readAll(QDir(dir).filePath(row.name)) == before.value(row.name), qPrintable(row.name));
}

void TestVantreIconExporter::borderAndCorners_data()
{
    // Samples along the middle row, left edge: outside the border, on it, and the gradient beside it.
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("outsideX");
    QTest::addColumn<int>("borderX");
    QTest::addColumn<int>("fillX");
    // 16: the square starts at 1.52, the 1-pixel border covers 1.02..2.02.
    QTest::newRow("16") << 16 << 0 << 1 << 3;
    // 128: border 1.536 wide around 12.16.
    QTest::newRow("128") << 128 << 10 << 12 << 15;
    // 1024: border 12.288 wide around 97.28, that is 91.1..103.4.
    QTest::newRow("1024") << 1024 << 89 << 99 << 110;
}

void TestVantreIconExporter::borderAndCorners()
{
    QFETCH(int, pixels);
    QFETCH(int, outsideX);
    QFETCH(int, borderX);
    QFETCH(int, fillX);
    const QImage icon = VantreIconExporter::renderIcon(pixels, QStringLiteral("network"), top, bottom);
    QCOMPARE(icon.size(), QSize(pixels, pixels));
    for (const QPoint corner :
        { QPoint(0, 0), QPoint(pixels - 1, 0), QPoint(0, pixels - 1), QPoint(pixels - 1, pixels - 1) })
        QCOMPARE(icon.pixelColor(corner).alpha(), 0);
    // Inside the square's bounds but outside its rounded corner: still transparent.
    if (pixels >= 128) {
        const int c = int(0.095 * pixels + 0.025 * pixels);
        QCOMPARE(icon.pixelColor(c, c).alpha(), 0);
    }

    const int y = pixels / 2;
    QCOMPARE(icon.pixelColor(outsideX, y).alpha(), 0);
    const QColor border = icon.pixelColor(borderX, y);
    const QColor fill = icon.pixelColor(fillX, y);
    QCOMPARE(fill.alpha(), 255);
    QVERIFY2(border.lightness() > fill.lightness() + 10,
        qPrintable(QStringLiteral("border %1 fill %2").arg(border.name(QColor::HexArgb), fill.name())));
    if (pixels == 16) {
        // One pixel wide, not 0.192: pixel 1 holds 0.48 of the fill and 0.98 of the white line at 0.28, so
        // alpha = 0.2744 + (1 - 0.2744) × 0.48 = 0.62 (a 0.192-pixel line would give 0.51). The next pixel
        // is plain gradient.
        QVERIFY2(std::abs(border.alpha() - 159) <= 8, qPrintable(QString::number(border.alpha())));
        QVERIFY(distance(icon.pixelColor(2, y), fill) <= 6);
    }
}

void TestVantreIconExporter::gradientRunsFromBottomColourUp()
{
    const int s = 512;
    const QImage icon = VantreIconExporter::renderIcon(s, QStringLiteral("network"), top, bottom);
    // A column left of the glyph, clear of the border and the corners.
    const int x = int(0.3 * s);
    const QColor high = icon.pixelColor(x, int(0.2 * s));
    const QColor low = icon.pixelColor(x, int(0.8 * s));
    QVERIFY(distance(high, top) < distance(high, bottom));
    QVERIFY(distance(low, bottom) < distance(low, top));
    // Near the edges the colours are almost the pure stops.
    QVERIFY(distance(icon.pixelColor(x, int(0.11 * s)), top) < 20);
    QVERIFY(distance(icon.pixelColor(x, int(0.89 * s)), bottom) < 20);
}

void TestVantreIconExporter::glyphIsWhiteFittedAndCentred_data()
{
    QTest::addColumn<QString>("symbol");
    for (const QString &name : VantreGlyphs::names())
        QTest::newRow(qPrintable(name)) << name;
}

void TestVantreIconExporter::glyphIsWhiteFittedAndCentred()
{
    // The symbol's larger side equals the fit box (0.56 of the square), wherever its proportions put it.
    QFETCH(QString, symbol);
    const int s = 1024;
    const QImage icon = VantreIconExporter::renderIcon(s, symbol, Qt::black, Qt::black);
    QRect ink;
    bool sawWhite = false;
    for (int y = int(0.15 * s); y < int(0.85 * s); ++y)
        for (int x = int(0.15 * s); x < int(0.85 * s); ++x) {
            const QColor px = icon.pixelColor(x, y);
            if (px.red() > 127)
                ink |= QRect(x, y, 1, 1);
            sawWhite = sawWhite || px.rgb() == qRgb(255, 255, 255);
            QCOMPARE(px.red(), px.blue()); // white over black: grey only, never tinted
        }
    QVERIFY(sawWhite);
    const double box = 0.56 * 0.81 * s;
    QVERIFY2(std::abs(std::max(ink.width(), ink.height()) - box) <= 3,
        qPrintable(QStringLiteral("ink %1x%2, box %3").arg(ink.width()).arg(ink.height()).arg(box)));
    const QPointF centre = QRectF(ink).center();
    QVERIFY(std::abs(centre.x() - s / 2.0) <= 2 && std::abs(centre.y() - s / 2.0) <= 2);
}

void TestVantreIconExporter::unknownSymbolGivesIconWithoutGlyph()
{
    QTemporaryDir tmp;
    QString error;
    QVERIFY2(exportIconset(tmp.path(), QStringLiteral("no.such.symbol"), top, bottom, &error), qPrintable(error));
    QCOMPARE(entries(tmp.path()), tableNames());
    const QImage icon(tmp.filePath(QStringLiteral("icon_512x512.png")));
    const QColor centre = icon.pixelColor(256, 256);
    QCOMPARE(centre.alpha(), 255);
    QVERIFY(distance(centre, icon.pixelColor(100, 256)) <= 6);
}

// The theme folder a desktop reads: each fixed size at its size, and a scalable icon that is vector paths
// (no embedded bitmap) drawing the same picture as the bitmaps.
void TestVantreIconExporter::themeHoldsEverySizeAndAVectorIcon()
{
    QTemporaryDir tmp;
    const QString theme = tmp.filePath(QStringLiteral("share/icons/hicolor"));
    QString error;
    QVERIFY2(VantreIconExporter::exportIconTheme(
                 theme, QStringLiteral("app"), QStringLiteral("network"), top, bottom, &error),
        qPrintable(error));

    for (const int pixels : VantreIconExporter::themeSizes) {
        const QImage icon(QStringLiteral("%1/%2x%2/apps/app.png").arg(theme).arg(pixels));
        QCOMPARE(icon.size(), QSize(pixels, pixels));
    }
    QFile svgFile(theme + QStringLiteral("/scalable/apps/app.svg"));
    QVERIFY(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svg = svgFile.readAll();
    QVERIFY(!svg.contains("<image"));

    QSvgRenderer renderer(svg);
    QVERIFY(renderer.isValid());
    QImage drawn(256, 256, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        renderer.render(&painter);
    }
    const QImage bitmap = VantreIconExporter::renderIcon(256, QStringLiteral("network"), top, bottom)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Same shape, gradient and glyph: pixels agree but for antialiasing along the edges.
    int differing = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            if (distance(drawn.pixelColor(x, y), bitmap.pixelColor(x, y)) > 60
                || std::abs(drawn.pixelColor(x, y).alpha() - bitmap.pixelColor(x, y).alpha()) > 60)
                ++differing;
    QVERIFY2(differing < 256 * 256 / 50, qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
}

QTEST_GUILESS_MAIN(TestVantreIconExporter)

#include "tst_iconexporter.moc"
