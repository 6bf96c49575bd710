// Row identity of the port list: a new list arrives as removals, moves, insertions and changes
// of single rows, so persistent indexes (and QML delegates) of surviving rows stay with them.
#include "ModelTestSupport.h"
#include "PortScanner.h"
#include "TarnwickModel.h"
#include "TarnwickPortEntry.h"
#include "TarnwickPortListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using ModelTest::entry;
using Role = TarnwickPortListModel::Role;

namespace {

// "3000" is port 3000 owned by pid 3; ports stand for whole entries in the tables.
PortEntry entryFor(qint64 port)
{
    // 4000 gives pid 4, "proc4000", "cmd 4000" and the development flag, since it is divisible by
    // 2000; 3000 gives pid 3 and no flag. The filter test at the end relies on that flag.
    return entry(port, qint32(port / 1000), QStringLiteral("proc%1").arg(port), QStringLiteral("cmd %1").arg(port),
        port % 2000 == 0);
}

QList<PortEntry> entriesFor(const QList<qint64> &ports)
{
    QList<PortEntry> out;
    for (qint64 port : ports)
        out << entryFor(port);
    return out;
}

QStringList idsOf(const QAbstractItemModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.index(row, 0).data(Role::EntryIdRole).toString();
    return ids;
}

struct Spies {
    // Counting starts at construction, so a test fills the model first and creates the spies just
    // before the change it measures.
    explicit Spies(QAbstractItemModel *model)
        : reset(model, &QAbstractItemModel::modelReset)
        , inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , moved(model, &QAbstractItemModel::rowsMoved)
        , changed(model, &QAbstractItemModel::dataChanged)
        , layout(model, &QAbstractItemModel::layoutChanged)
    {
    }
    int structural() const { return int(inserted.count() + removed.count() + moved.count()); }
    QSignalSpy reset, inserted, removed, moved, changed, layout;
};

} // namespace

class PortListModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transitions_data();
    void transitions();
    void changedRowKeepsItsPlace();
    void sameListSendsNothing();
    void repeatedIdsStayConsistent();
    void roles();
    void followsModelFilters();
};

void PortListModelTest::transitions_data()
{
    QTest::addColumn<QList<qint64>>("before");
    QTest::addColumn<QList<qint64>>("after");

    QTest::addRow("insert in the middle") << QList<qint64> { 3000, 5000 } << QList<qint64> { 3000, 4000, 5000 };
    QTest::addRow("remove from the middle") << QList<qint64> { 3000, 4000, 5000 } << QList<qint64> { 3000, 5000 };
    // A move towards the front and, in the next row, one towards the back: beginMoveRows counts
    // its destination differently when a row moves down, so both directions are needed.
    QTest::addRow("last moves first") << QList<qint64> { 3000, 4000, 5000 } << QList<qint64> { 5000, 3000, 4000 };
    QTest::addRow("first moves last") << QList<qint64> { 3000, 4000, 5000 } << QList<qint64> { 4000, 5000, 3000 };
    QTest::addRow("reversed") << QList<qint64> { 1000, 2000, 3000, 4000 } << QList<qint64> { 4000, 3000, 2000, 1000 };
    // 1000 and 3000 survive but swap order, 2000 and 4000 go, 5000 enters at the front and 6000 at
    // the end, so one call to setEntries needs removals, a move and insertions.
    QTest::addRow("mixed") << QList<qint64> { 1000, 2000, 3000, 4000 } << QList<qint64> { 5000, 3000, 1000, 6000 };
    QTest::addRow("all replaced") << QList<qint64> { 1000, 2000 } << QList<qint64> { 3000, 4000 };
    QTest::addRow("to empty") << QList<qint64> { 1000, 2000 } << QList<qint64> {};
    QTest::addRow("from empty") << QList<qint64> {} << QList<qint64> { 1000, 2000 };
}

void PortListModelTest::transitions()
{
    QFETCH(QList<qint64>, before);
    QFETCH(QList<qint64>, after);

    TarnwickPortListModel model;
    // Attached before the first fill so that it checks the initial insertions as well; QtTest mode
    // turns a broken model rule into a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setEntries(entriesFor(before));

    // The indexes must be taken before the second setEntries, because Qt updates a persistent
    // index only through changes that follow its creation. The ids come from `before`, so the
    // later comparison does not rest on the model's own answer.
    QList<QPersistentModelIndex> held;
    QStringList heldIds;
    for (int row = 0; row < model.rowCount(); ++row) {
        held << QPersistentModelIndex(model.index(row));
        heldIds << entryFor(before[row]).id();
    }
    Spies spies(&model);
    QSignalSpy counts(&model, &TarnwickPortListModel::countChanged);

    model.setEntries(entriesFor(after));

    QCOMPARE(model.entries(), entriesFor(after));
    // A reset would make the held indexes invalid and QML would rebuild its delegates; a layout
    // change would hide which row moved. Both must stay at zero.
    QCOMPARE(spies.reset.count(), 0);
    QCOMPARE(spies.layout.count(), 0);
    // Only the size matters here: "mixed" goes from four rows to four and sends no countChanged
    // though rows come and go, while "to empty" sends one.
    QCOMPARE(counts.count(), before.size() == after.size() ? 0 : 1);
    // Each surviving row is still the same row, wherever it went; the others are gone.
    QStringList afterIds;
    for (const PortEntry &e : entriesFor(after))
        afterIds << e.id();
    // For "mixed", the index held on 1000 must end at row 2 and the one on 3000 at row 1, while
    // those on 2000 and 4000 turn invalid.
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (afterIds.contains(heldIds[i])) {
            QVERIFY2(held[i].isValid(), qPrintable(heldIds[i]));
            QCOMPARE(held[i].data(Role::EntryIdRole).toString(), heldIds[i]);
            QCOMPARE(held[i].row(), afterIds.indexOf(heldIds[i]));
        } else {
            QVERIFY2(!held[i].isValid(), qPrintable(heldIds[i]));
        }
    }
}

void PortListModelTest::changedRowKeepsItsPlace()
{
    TarnwickPortListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<PortEntry> rows = entriesFor({ 3000, 4000, 5000 });
    model.setEntries(rows);
    const QPersistentModelIndex middle(model.index(1));
    Spies spies(&model);

    // Port and pid make up the id and stay as they are, so the model must see the same row with
    // new values instead of a removal and an insertion.
    rows[1].memoryMB = 42.5;
    rows[1].isProtected = true;
    model.setEntries(rows);

    QCOMPARE(spies.reset.count(), 0);
    QCOMPARE(spies.structural(), 0);
    QCOMPARE(spies.changed.count(), 1);
    const QList<QVariant> args = spies.changed.first();
    QCOMPARE(args[0].toModelIndex(), model.index(1));
    QCOMPARE(args[1].toModelIndex(), model.index(1));
    // The order of the roles in the signal is left open, so they are sorted first; the expected
    // list therefore has to follow the numeric order of the enum. EntryRole is among them because
    // the whole entry changed along with its fields.
    QList<int> roles = args[2].value<QList<int>>();
    std::sort(roles.begin(), roles.end());
    QCOMPARE(roles, (QList<int> { Role::MemoryMBRole, Role::IsProtectedRole, Role::EntryRole }));
    QCOMPARE(middle.row(), 1);
    QCOMPARE(middle.data(Role::MemoryMBRole).toDouble(), 42.5);
    QVERIFY(middle.data(Role::IsProtectedRole).toBool());
}

void PortListModelTest::sameListSendsNothing()
{
    TarnwickPortListModel model;
    model.setEntries(entriesFor({ 3000, 4000 }));
    Spies spies(&model);
    // A second list with equal values, not the same object. The three counts cannot be negative,
    // so a sum of 0 means that each is 0.
    model.setEntries(entriesFor({ 3000, 4000 }));
    QCOMPARE(spies.structural() + spies.changed.count() + spies.reset.count(), 0);
}

void PortListModelTest::repeatedIdsStayConsistent()
{
    // Discovery never repeats an id within one scan, but a list that does must not break the model.
    TarnwickPortListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Two rows share the id "3000-3". The list is set on an empty model, then shrunk and
    // reordered, then grown again, so repeats occur once in the old list and twice in a new one.
    const QList<PortEntry> doubled = entriesFor({ 3000, 3000, 4000 });
    model.setEntries(doubled);
    QCOMPARE(model.entries(), doubled);
    model.setEntries(entriesFor({ 4000, 3000 }));
    QCOMPARE(model.entries(), entriesFor({ 4000, 3000 }));
    model.setEntries(doubled);
    QCOMPARE(model.entries(), doubled);
}

void PortListModelTest::roles()
{
    TarnwickPortListModel model;
    const PortEntry e = entry(3000, 4242, QStringLiteral("node"), QStringLiteral("next dev"), true, true, 57.3);
    model.setEntries({ e });
    const QModelIndex at = model.index(0);

    const QHash<int, QByteArray> names = model.roleNames();
    QCOMPARE(names.value(Role::PortRole), QByteArray("port"));
    QCOMPARE(names.value(Role::EntryRole), QByteArray("entry"));
    QCOMPARE(names.value(Role::ContainerImageRole), QByteArray("containerImage"));
    // The fourteen are the nine roles in the table below, EntryRole and the four container roles;
    // adding a role makes this fail until the count is raised.
    QCOMPARE(names.size(), 14);
    QCOMPARE(names.value(Role::OwnerCountRole), QByteArray("ownerCount"));

    const QList<QPair<Role, QVariant>> expected {
        { Role::PortRole, qint64(3000) },
        { Role::PidRole, 4242 },
        { Role::ProcessRole, QStringLiteral("node") },
        { Role::CommandRole, QStringLiteral("next dev") },
        { Role::MemoryMBRole, 57.3 },
        { Role::IsDevRole, true },
        { Role::IsProtectedRole, true },
        { Role::EntryIdRole, QStringLiteral("3000-4242") },
        { Role::OwnerCountRole, 1 },
    };
    for (const auto &[role, value] : expected) {
        QVERIFY2(names.contains(role), names.value(role).constData());
        QCOMPARE(at.data(role), value);
    }
    const QVariant whole = at.data(Role::EntryRole);
    QVERIFY(whole.canConvert<TarnwickPortEntry>());
    QCOMPARE(whole.value<TarnwickPortEntry>().entry(), e);
    QVERIFY(!at.data(Qt::UserRole + 100).isValid());
    // A row without a container answers with an empty string, not with an invalid variant as the
    // unknown role above does, so a delegate's string property can take it.
    for (const Role role :
        { Role::ContainerEngineRole, Role::ContainerIdRole, Role::ContainerNameRole, Role::ContainerImageRole })
        QCOMPARE(at.data(role), QVariant(QString()));

    // The same row once an engine says a container publishes the port: its roles change, and say so.
    PortEntry published = e;
    published.container = ContainerInfo { QStringLiteral("podman"), QStringLiteral("/run/podman/podman.sock"),
        QStringLiteral("9c0ffee"), QStringLiteral("db"), QStringLiteral("localhost/pg:16"), {} };
    // Port and pid are unchanged, so the id is too and the row stays. `at` is a plain index and
    // can be used afterwards only because no row is inserted, removed or moved.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setEntries({ published });
    QCOMPARE(changed.size(), 1);
    const QList<int> changedRoles = changed.first().at(2).value<QList<int>>();
    const QList<QPair<Role, QString>> container { { Role::ContainerEngineRole, QStringLiteral("podman") },
        { Role::ContainerIdRole, QStringLiteral("9c0ffee") }, { Role::ContainerNameRole, QStringLiteral("db") },
        { Role::ContainerImageRole, QStringLiteral("localhost/pg:16") } };
    for (const auto &[role, value] : container) {
        QCOMPARE(at.data(role), QVariant(value));
        QVERIFY(changedRoles.contains(role));
    }
    QVERIFY(at.data(Role::EntryRole).value<TarnwickPortEntry>().isContainer());
}

void PortListModelTest::followsModelFilters()
{
    QTemporaryDir dir;
    const PortSnapshot preview { entriesFor({ 1000, 2000, 3000, 4000 }), {} }; // 2000 and 4000 are dev servers
    TarnwickModel model(preview, std::make_shared<PortScanner>(dir.path()));
    TarnwickPortListModel *rows = model.portList();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(idsOf(*rows), (QStringList { "2000-2", "4000-4" }));

    // Row 1 is port 4000. The wider tab moves it to row 3 as 1000 and 3000 appear, and the query
    // then leaves it alone at row 0; the index must follow through both changes without a reset.
    const QPersistentModelIndex kept(rows->index(1));
    Spies spies(rows);
    model.setFilterTab(1);
    QCOMPARE(idsOf(*rows), (QStringList { "1000-1", "2000-2", "3000-3", "4000-4" }));
    model.setQuery(QStringLiteral("4000"));
    QCOMPARE(idsOf(*rows), (QStringList { "4000-4" }));
    QCOMPARE(spies.reset.count(), 0);
    QCOMPARE(kept.data(Role::EntryIdRole).toString(), QStringLiteral("4000-4"));
    QCOMPARE(kept.row(), 0);
}

QTEST_MAIN(PortListModelTest)
#include "tst_portlistmodel.moc"
