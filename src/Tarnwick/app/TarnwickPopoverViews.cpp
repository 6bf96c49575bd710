#include "TarnwickPopoverViews.h"

#include "TarnwickModel.h"

#include <QQuickItem>
#include <QVariantMap>

#include <cstdio>

QUrl TarnwickPopoverViews::popoverViewUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tarnwick/TarnwickPopoverView.qml"));
}

TarnwickPopoverViews::Factory::Factory(QQmlEngine &engine)
    : m_component(&engine, popoverViewUrl())
{
}

bool TarnwickPopoverViews::Factory::isReady()
{
    if (!m_component.isError())
        return true;
    printErrors();
    return false;
}

QQuickItem *TarnwickPopoverViews::Factory::create(TarnwickModel *model)
{
    QObject *object = m_component.createWithInitialProperties(
        QVariantMap { { QStringLiteral("model"), QVariant::fromValue(model) } });
    auto *view = qobject_cast<QQuickItem *>(object);
    if (!view) {
        delete object;
        printErrors();
    }
    return view;
}

void TarnwickPopoverViews::Factory::printErrors() const
{
    for (const QQmlError &error : m_component.errors()) {
        const QByteArray line = "tarnwick: " + error.toString().toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    std::fflush(stderr);
}
