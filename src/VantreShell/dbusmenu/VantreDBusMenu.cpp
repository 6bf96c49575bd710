/*
 * Keeps a flat list of items and answers layout, property and event requests from it, while the
 * adaptor made in the constructor carries the D-Bus interface. setItems() replaces the list,
 * raises the revision and announces it so that hosts fetch again. Ids are list positions plus one,
 * so an id remembered from before a setItems() may name a different item.
 */
#include "VantreDBusMenu.h"

#include "VantreDBusMenuAdaptor.h"

#include <QTimer>

namespace {
QVariantMap filtered(const QVariantMap &properties, const QStringList &names)
{
    if (names.isEmpty())
        return properties;
    QVariantMap result;
    for (const QString &name : names) {
        // A name the item does not have is left out, not reported.
        const auto it = properties.constFind(name);
        if (it != properties.constEnd())
            result.insert(name, it.value());
    }
    return result;
}

// dbusmenu labels use "_" as the mnemonic marker; a literal underscore is written twice.
QString escapedLabel(const QString &label)
{
    QString escaped = label;
    return escaped.replace(QLatin1Char('_'), QLatin1String("__"));
}
} // namespace

VantreDBusMenu::VantreDBusMenu(QObject *parent)
    : QObject(parent)
{
    VantreDBusMenuTypes::registerTypes();
    m_adaptor = new VantreDBusMenuAdaptor(this);
}

VantreDBusMenu::~VantreDBusMenu()
{
    if (!m_path.isEmpty() && m_connection.isConnected())
        m_connection.unregisterObject(m_path);
}

bool VantreDBusMenu::exportOn(const QDBusConnection &connection, const QString &path)
{
    if (!connection.isConnected())
        return false;
    QDBusConnection bus = connection;
    // ExportAdaptors exposes the adaptor's interface only, not this object's own signals. Path and
    // connection are stored after success, so the destructor never unregisters a path that was not
    // obtained here.
    if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors))
        return false;
    m_connection = bus;
    m_path = path;
    return true;
}

void VantreDBusMenu::setItems(const QList<VantreMenuItem> &items)
{
    m_items = items;
    ++m_revision;
    // Parent 0 marks the whole tree as changed.
    Q_EMIT m_adaptor->LayoutUpdated(m_revision, 0);
}

bool VantreDBusMenu::contains(int id) const
{
    // With three items, ids 0 to 3 are valid; an empty menu still has its root.
    return id >= 0 && id <= m_items.size();
}

// The id must have passed contains(), since at() does not accept a position outside the list.
QVariantMap VantreDBusMenu::allProperties(int id) const
{
    if (id == 0)
        return { { QStringLiteral("children-display"), QStringLiteral("submenu") } };
    const VantreMenuItem &item = m_items.at(id - 1);
    if (item.isSeparator())
        return { { QStringLiteral("type"), QStringLiteral("separator") }, { QStringLiteral("visible"), true } };
    return { { QStringLiteral("label"), escapedLabel(item.label) }, { QStringLiteral("enabled"), item.enabled },
        { QStringLiteral("visible"), true } };
}

std::optional<QVariantMap> VantreDBusMenu::properties(int id, const QStringList &propertyNames) const
{
    if (!contains(id))
        return std::nullopt;
    return filtered(allProperties(id), propertyNames);
}

std::optional<VantreDBusMenuLayoutItem> VantreDBusMenu::layout(
    int id, int depth, const QStringList &propertyNames) const
{
    if (!contains(id))
        return std::nullopt;
    VantreDBusMenuLayoutItem node;
    node.id = id;
    node.properties = filtered(allProperties(id), propertyNames);
    // The menu is flat: only the root has children.
    if (id == 0 && depth != 0) {
        // The children are leaves, so depth 1 and depth -1 give the same tree.
        for (int child = 1; child <= m_items.size(); ++child)
            node.children.append({ child, filtered(allProperties(child), propertyNames), {} });
    }
    return node;
}

bool VantreDBusMenu::handleEvent(int id, const QString &eventId)
{
    if (!contains(id))
        return false;
    if (id == 0 || eventId != QLatin1String("clicked"))
        return true;
    const VantreMenuItem &item = m_items.at(id - 1);
    // Still true, because the result says only that the id is known, not that something ran.
    if (item.isSeparator() || !item.enabled)
        return true;
    const int index = id - 1;
    // The callback is copied because setItems() may replace the item before the timer fires. With
    // this as context, the call is dropped if the menu is destroyed first. The index is
    // zero-based: id 3 emits triggered(2).
    QTimer::singleShot(0, this, [this, index, callback = item.triggered] {
        Q_EMIT triggered(index);
        if (callback)
            callback();
    });
    return true;
}
