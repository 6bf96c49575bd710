#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Texts of a port row that QML's own number formatting would get wrong.
class TarnwickFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // "PID <pid> · <memory> MB", the memory as printf's "%.0f" writes it: whole mebibytes, halves to even
    // (56.5 gives 56), no grouping. JavaScript's toFixed rounds halves up instead.
    Q_INVOKABLE static QString processDetail(int pid, double memoryMB);
};
