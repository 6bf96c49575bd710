/*
 * Hands each D-Bus Activate call to the instance, which emits activationRequested() only after
 * control returns here.
 */
#include "VantreSingleInstanceAdaptor.h"

#include "VantreSingleInstance.h"

VantreSingleInstanceAdaptor::VantreSingleInstanceAdaptor(VantreSingleInstance *instance)
    : QDBusAbstractAdaptor(instance)
    , m_instance(instance)
{
}

void VantreSingleInstanceAdaptor::Activate(const QVariantMap &platformData)
{
    m_instance->handleActivate(platformData);
}
