/*
 * Loads the popover's QML once, in the constructor, and instantiates it on each create call. The
 * preview mode asks isReady first and then creates one view per image; both methods report failure
 * through printErrors.
 */
#include "TarnwickPopoverViewFactory.h"

#include "TarnwickModel.h"
#include "TarnwickPopoverViews.h"

#include <QByteArray>
#include <QQmlError>
#include <QQuickItem>
#include <QVariantMap>

#include <cstdio>

TarnwickPopoverViewFactory::TarnwickPopoverViewFactory(QQmlEngine &engine)
    : m_component(&engine, TarnwickPopoverViews::popoverViewUrl())
{
}

bool TarnwickPopoverViewFactory::isReady()
{
    if (!m_component.isError())
        return true;
    printErrors();
    return false;
}

QQuickItem *TarnwickPopoverViewFactory::create(TarnwickModel *model)
{
    // The model goes in as an initial property, so it is set before the new object's creation
    // completes.
    QObject *object = m_component.createWithInitialProperties(
        QVariantMap { { QStringLiteral("model"), QVariant::fromValue(model) } });
    auto *view = qobject_cast<QQuickItem *>(object);
    if (!view) {
        // A root object that is no QQuickItem is freed here, since the caller gets only null;
        // deleting null does nothing.
        delete object;
        printErrors();
    }
    return view;
}

void TarnwickPopoverViewFactory::printErrors() const
{
    for (const QQmlError &error : m_component.errors()) {
        const QByteArray line = "tarnwick: " + error.toString().toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    std::fflush(stderr);
}
