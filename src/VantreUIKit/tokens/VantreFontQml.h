#pragma once

#include "VantreFont.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// VantreFont for QML: font: VantreFont.font(12.5, Font.DemiBold), VantreFont.font(13, Font.DemiBold, true).
// Most views use VantreText, which does this for them.
class VantreFontQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VantreFont)
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(QString monospacedFamily READ monospacedFamily CONSTANT)

public:
    using QObject::QObject;

    QString family() const { return VantreFont::family(); }
    QString monospacedFamily() const { return VantreFont::monospacedFamily(); }

    Q_INVOKABLE QFont font(
        qreal size, int weight = QFont::Normal, bool monospaced = false, bool tabularDigits = false) const
    {
        return VantreFont::font(size, weight, monospaced, tabularDigits);
    }
};
