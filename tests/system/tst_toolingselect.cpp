// Which one-shot mode a command line selects, including every line that selects none (those start the
// tray application, which this test does not run).
#include "TarnwickToolingModes.h"

#include <QTest>

using TarnwickToolingModes::Mode;
using TarnwickToolingModes::Selection;

// select_data() keeps its expected results in a test table column, and QTest columns hold only
// types known to Qt's meta-type system.
Q_DECLARE_METATYPE(std::optional<Selection>)

class ToolingSelectTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is a whole command line with the program name at index 0, as main() receives it,
    // paired with the selection it must give.
    void select_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<Selection>>("expected");
        // Both helpers return the optional itself, not a bare Selection, because QTest requires a
        // streamed value to have exactly its column's type.
        const auto icons = [](const QString &dir) { return std::optional(Selection { Mode::exportIcon, dir }); };
        const auto preview = [](const QString &dir) { return std::optional(Selection { Mode::renderPreview, dir }); };
        // Left empty, this stands for a command line that selects no mode.
        const std::optional<Selection> none;

        QTest::addRow("no arguments") << QStringList { "tarnwick" } << none;
        QTest::addRow("other options") << QStringList { "tarnwick", "--verbose", "x" } << none;
        QTest::addRow("export") << QStringList { "tarnwick", "--export-icon", "out" } << icons("out");
        QTest::addRow("preview") << QStringList { "tarnwick", "--render-preview", "out" } << preview("out");
        // This row and the next swap the two options: export is chosen in either order, so
        // position does not decide between the modes.
        QTest::addRow("export before preview")
            << QStringList { "tarnwick", "--export-icon", "out", "--render-preview", "out2" } << icons("out");
        QTest::addRow("export after preview")
            << QStringList { "tarnwick", "--render-preview", "out", "--export-icon", "icons" } << icons("icons");
        // With nothing after it, the export option has no directory and drops out, so the earlier
        // preview still counts.
        QTest::addRow("export last") << QStringList { "tarnwick", "--render-preview", "out", "--export-icon" }
                                     << preview("out");
        // The word after an option is its directory even if it looks like an option. Here
        // "--export-icon" is used up as the value and, being last, has no directory of its own.
        QTest::addRow("option as directory")
            << QStringList { "tarnwick", "--render-preview", "--export-icon" } << preview("--export-icon");
        QTest::addRow("export takes an option as directory")
            << QStringList { "tarnwick", "--export-icon", "--render-preview", "out" } << icons("--render-preview");
        QTest::addRow("first export wins")
            << QStringList { "tarnwick", "--export-icon", "a", "--export-icon", "b" } << icons("a");
        QTest::addRow("first preview wins")
            << QStringList { "tarnwick", "--render-preview", "a", "--render-preview", "b" } << preview("a");
        QTest::addRow("preview last") << QStringList { "tarnwick", "--render-preview" } << none;
        QTest::addRow("both last") << QStringList { "tarnwick", "--export-icon" } << none;
        QTest::addRow("other letter case") << QStringList { "tarnwick", "--Export-Icon", "out" } << none;
        QTest::addRow("upper case preview") << QStringList { "tarnwick", "--RENDER-PREVIEW", "out" } << none;
        // Options match only as whole arguments, so "--export-icon=out" is a different word and
        // the directory cannot be attached to it.
        QTest::addRow("option with value attached") << QStringList { "tarnwick", "--export-icon=out" } << none;
        QTest::addRow("option with spaces") << QStringList { "tarnwick", " --export-icon", "out" } << none;
        // An empty directory still selects the mode; only an absent argument prevents that.
        QTest::addRow("empty directory") << QStringList { "tarnwick", "--export-icon", "" } << icons("");
        QTest::addRow("directory with separator")
            << QStringList { "tarnwick", "--render-preview", "out/" } << preview("out/");
    }

    // Presence is compared first. QCOMPARE leaves the function on a mismatch, so once expected
    // holds a value, selected does too and can be dereferenced.
    void select()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<Selection>, expected);
        const auto selected = TarnwickToolingModes::select(arguments);
        QCOMPARE(selected.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(selected->mode, expected->mode);
            QCOMPARE(selected->directory, expected->directory);
        }
    }

    void previewPathsAreConcatenated_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        QTest::addRow("plain") << "out"
                               << "out/tarnwick-light.png"
                               << "out/tarnwick-dark.png";
        // The separator is added without looking at the directory's end: "out/" plus
        // "/tarnwick-light.png" gives "out//tarnwick-light.png".
        QTest::addRow("trailing separator") << "out/"
                                            << "out//tarnwick-light.png"
                                            << "out//tarnwick-dark.png";
        // By the same rule an empty directory yields a path at the file system root, not one in
        // the working directory.
        QTest::addRow("empty") << ""
                               << "/tarnwick-light.png"
                               << "/tarnwick-dark.png";
    }

    void previewPathsAreConcatenated()
    {
        QFETCH(QString, directory);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        QCOMPARE(TarnwickToolingModes::lightPreviewPath(directory), light);
        QCOMPARE(TarnwickToolingModes::darkPreviewPath(directory), dark);
    }

    void noModeLeavesTheEnvironmentAlone()
    {
        // Both variables are cleared first, since values inherited from the calling shell would
        // fail the checks below even if run() set nothing.
        qunsetenv("QT_QPA_PLATFORM");
        qunsetenv("QT_SCALE_FACTOR");
        // argv needs pointers to writable characters, so the words are local arrays, not string
        // literals.
        char program[] = "tarnwick";
        // Only the letter case keeps this from being the preview option, so run() has to return
        // empty.
        char option[] = "--Render-Preview";
        char directory[] = "out";
        // The closing null follows the convention for main() and is not part of the count of 3.
        char *argv[] = { program, option, directory, nullptr };
        QVERIFY(!TarnwickToolingModes::run(3, argv).has_value());
        QVERIFY(!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
        QVERIFY(!qEnvironmentVariableIsSet("QT_SCALE_FACTOR"));
    }
};

QTEST_GUILESS_MAIN(ToolingSelectTest)
#include "tst_toolingselect.moc"
