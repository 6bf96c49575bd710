#pragma once

// Small executable shell scripts for tests that stand in for a tool.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace TestSupport {

// Writes an executable /bin/sh script named `name` in `dir` and returns its path, or an empty
// string when the file cannot be written.
inline QString writeScript(const QString &dir, const QString &name, const QByteArray &body)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\n" + body + '\n');
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace TestSupport
