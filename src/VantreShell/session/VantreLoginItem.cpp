#include "VantreLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace {

// Characters that force an Exec argument into double quotes.
constexpr QStringView kReserved = u" \t\n\"'\\><~|&;$*?#()`";
// Characters that take a backslash inside the double quotes.
constexpr QStringView kEscapedInQuotes = u"\"`$\\";

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

// Key-file booleans; GLib also takes 1 and 0, so a desktop session reads them that way too.
bool isTrue(const QString &value)
{
    return value == u"true" || value == u"1";
}
bool isFalse(const QString &value)
{
    return value == u"false" || value == u"0";
}

bool entrySwitchedOff(const QByteArray &contents)
{
    bool inMainGroup = false;
    bool hidden = false;
    bool gnomeDisabled = false;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A repeated key takes its last value, as key-file readers do.
        if (key == u"Hidden")
            hidden = isTrue(value);
        else if (key == u"X-GNOME-Autostart-enabled")
            gnomeDisabled = isFalse(value);
    }
    return hidden || gnomeDisabled;
}

// Removes the directories that mkpath created below `firstMissing`, deepest first, when a
// later step fails; only empty ones go, so nothing else is touched.
void removeCreatedDirs(const QString &dir, const QString &firstMissing)
{
    if (firstMissing.isEmpty())
        return;
    QString current = dir;
    while (current.size() >= firstMissing.size()) {
        QDir().rmdir(current);
        if (current == firstMissing)
            break;
        current = QFileInfo(current).path();
    }
}

QString firstMissingDir(const QString &dir)
{
    QString missing;
    for (QString current = dir; !QFileInfo::exists(current); current = QFileInfo(current).path()) {
        missing = current;
        if (QFileInfo(current).path() == current)
            break;
    }
    return missing;
}

bool writeEntry()
{
    const QString executable = QCoreApplication::applicationFilePath();
    if (executable.isEmpty() || !QDir::isAbsolutePath(executable))
        return false;

    const QString path = VantreLoginItem::entryPath();
    const QString dir = QFileInfo(path).path();
    const QString created = firstMissingDir(dir);
    if (!QDir().mkpath(dir))
        return false;

    QSaveFile file(path);
    const QByteArray contents = VantreLoginItem::desktopEntry(executable);
    if (file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit())
        return true;
    file.cancelWriting();
    removeCreatedDirs(dir, created);
    return false;
}

bool removeEntry()
{
    const QString path = VantreLoginItem::entryPath();
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path);
    // Nothing there, or something that is no entry (a directory): the item is off already.
    if (!info.exists() || info.isDir())
        return true;
    return QFile::remove(path);
}

// The application's desktop file name (its menu entry's id, which the icon shares), else its name.
QString desktopId()
{
    const QString id = QGuiApplication::desktopFileName();
    return id.isEmpty() ? QCoreApplication::applicationName() : id;
}

} // namespace

QString VantreLoginItem::entryPath()
{
    return configHome() + QStringLiteral("/autostart/") + desktopId() + QStringLiteral(".desktop");
}

bool VantreLoginItem::isEnabled()
{
    QFile file(entryPath());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    return !entrySwitchedOff(file.readAll());
}

bool VantreLoginItem::setEnabled(bool on)
{
    return on ? writeEntry() : removeEntry();
}

QString VantreLoginItem::execArgument(const QString &argument)
{
    QString arg = argument;
    arg.replace(u'%', QStringLiteral("%%"));

    const bool needsQuotes
        = arg.isEmpty() || std::any_of(arg.cbegin(), arg.cend(), [](QChar c) { return kReserved.contains(c); });
    if (needsQuotes) {
        QString quoted = QStringLiteral("\"");
        for (QChar c : std::as_const(arg)) {
            if (kEscapedInQuotes.contains(c))
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
        arg = quoted;
    }

    // The value is a key-file string as well, whose own escapes apply on top of the quoting.
    QString escaped;
    escaped.reserve(arg.size());
    for (QChar c : std::as_const(arg)) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray VantreLoginItem::desktopEntry(const QString &executable)
{
    // NoDisplay is left out on purpose: desktops list autostart entries in their start-up
    // settings only when they are displayable, and that is where users switch them off.
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.4\n");
    const QString name = QGuiApplication::applicationDisplayName();
    text += QStringLiteral("Name=") + name + u'\n';
    text += QStringLiteral("Comment=Start %1 in the system tray when you log in\n").arg(name);
    text += QStringLiteral("Exec=") + execArgument(executable) + u'\n';
    text += QStringLiteral("Icon=") + desktopId() + u'\n';
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}
