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

    // "<memory> MB", rounded as in processDetail; the command line's table shows the same figure as the row.
    static QString memoryText(double memoryMB);
    // What the user is told when the locked ports' file did not parse and was set aside as `keptAs`.
    static QString invalidStateKept(const QString &keptAs);

    // The detail line of another user's listener, whose pid and memory are not known: "Owned by <user>".
    Q_INVOKABLE static QString ownerDetail(const QString &user);

    // The process name's tooltip: the command line (cut after kMaxCommandLength characters with "…") and,
    // on a second line, "in <folder>" with the home directory written "~". Either may be missing; "" when both are.
    Q_INVOKABLE static QString commandDetail(const QString &command, const QString &cwd);

    // A container row's tooltip, where a process's shows its command line: the image and, on a second line,
    // "<Engine> container <id>" with the id shortened to kShortIdLength characters as the engines' own lists show it.
    Q_INVOKABLE static QString containerDetail(const QString &image, const QString &engine, const QString &id);

    // The tooltip of a row whose forwarder (docker-proxy, rootlessport, ...) no engine explains: that a container
    // publishes the port, then the forwarder's command as commandDetail writes it.
    Q_INVOKABLE static QString forwarderDetail(const QString &command, const QString &cwd);

    // A folder as the user thinks of it: the home directory and what lies below it start with "~".
    Q_INVOKABLE static QString homeRelative(const QString &path);

    // The tooltip of the network mark: "Reachable from other machines: listens on <addresses>", the wildcard
    // written "all addresses".
    Q_INVOKABLE static QString reachability(const QStringList &addresses);

    static constexpr qsizetype kMaxCommandLength = 400;
    static constexpr qsizetype kShortIdLength = 12;
};
