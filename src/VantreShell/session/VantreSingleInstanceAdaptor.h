/*
 * Gives the object that VantreSingleInstance registers with ExportAdaptors its D-Bus method
 * Activate.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QVariantMap>

class VantreSingleInstance;

// The part of org.freedesktop.Application that a second start needs.
class VantreSingleInstanceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit VantreSingleInstanceAdaptor(VantreSingleInstance *instance);

public Q_SLOTS:
    void Activate(const QVariantMap &platformData);

private:
    // Also the QObject parent, which deletes this adaptor; not owned here.
    VantreSingleInstance *m_instance;
};
