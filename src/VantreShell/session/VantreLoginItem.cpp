#include "VantreLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Characters that force an Exec argument into double quotes.
constexpr QStringView kReserved = u" \t\n\"'\\><~|&;$*?#()`";
// Characters that take a backslash inside the double quotes.
constexpr QStringView kEscapedInQuotes = u"\"`$\\";
// Starts a program whose path GLib and systemd would refuse as the first word of Exec.
constexpr QStringView kEnv = u"/usr/bin/env";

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

// Writes `contents` to a new file beside `path`, flushes it to the disk and renames it over `path`. A failed write
// (a full disk) leaves whatever was at `path` as it was; the rename replaces a symbolic link at `path` itself and
// never writes through it. QSaveFile is not used: in Qt 6.4 it renames its temporary file into place even when the
// final flush of its buffer failed, and reports success.
bool replaceFile(const QString &path, const QByteArray &contents)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0644) == 0;
    for (qsizetype written = 0; ok && written < contents.size();) {
        const ssize_t n = ::write(fd, contents.constData() + written, size_t(contents.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += ok ? n : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The new name is only safe once the directory that holds it is on the disk too.
    const QByteArray dir = QFile::encodeName(QFileInfo(path).path());
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool writeEntry()
{
    const QString executable = QCoreApplication::applicationFilePath();
    if (executable.isEmpty() || !QDir::isAbsolutePath(executable))
        return false;
    QByteArray contents;
    if (!VantreLoginItem::desktopEntry(executable, &contents, nullptr))
        return false;

    const QString path = VantreLoginItem::entryPath();
    const QString dir = QFileInfo(path).path();
    const QString created = firstMissingDir(dir);
    if (!QDir().mkpath(dir))
        return false;
    if (replaceFile(path, contents))
        return true;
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

namespace {

// One Exec argument by the Desktop Entry rules, in double quotes when it has a reserved character (or always, with
// `forceQuotes`), then with the key-file string escapes on top.
QString quotedArgument(const QString &argument, bool forceQuotes)
{
    QString arg = argument;
    arg.replace(u'%', QStringLiteral("%%"));

    const bool needsQuotes = forceQuotes || arg.isEmpty()
        || std::any_of(arg.cbegin(), arg.cend(), [](QChar c) { return kReserved.contains(c); });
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

} // namespace

QString VantreLoginItem::execArgument(const QString &argument)
{
    return quotedArgument(argument, false);
}

bool VantreLoginItem::execLine(const QString &executable, QString *line, QString *errorText)
{
    const auto fail = [errorText, line](const QString &reason) {
        line->clear();
        if (errorText)
            *errorText = reason;
        return false;
    };
    // A byte that is not UTF-8 arrives as U+FFFD and cannot be written into the entry at all; other control
    // characters than tab, line feed and carriage return have no escape in a key file.
    const bool carried = std::none_of(executable.cbegin(), executable.cend(), [](QChar c) {
        return c == QChar::ReplacementCharacter
            || (c.category() == QChar::Other_Control && c != u'\t' && c != u'\n' && c != u'\r');
    });
    if (!carried)
        return fail(QStringLiteral("%1: a desktop entry cannot hold a character of the path").arg(executable));
    if (!executable.contains(u'%')) {
        *line = execArgument(executable);
        return true;
    }
    // GLib and systemd check that the first word of Exec names an existing program before they expand "%%", so a
    // path with a percent sign fails that check; env as the first word passes it and starts the path once
    // expanded. env takes an argument with '=' for a variable, so such a path cannot go this way.
    if (executable.contains(u'='))
        return fail(QStringLiteral("%1: no Exec line can start a path with both '%' and '='").arg(executable));
    *line = kEnv.toString() + u' ' + quotedArgument(executable, true);
    return true;
}

bool VantreLoginItem::desktopEntry(const QString &executable, QByteArray *entry, QString *errorText)
{
    entry->clear();
    QString exec;
    if (!execLine(executable, &exec, errorText))
        return false;
    // NoDisplay is left out on purpose: desktops list autostart entries in their start-up
    // settings only when they are displayable, and that is where users switch them off.
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.4\n");
    const QString name = QGuiApplication::applicationDisplayName();
    text += QStringLiteral("Name=") + name + u'\n';
    text += QStringLiteral("Comment=Start %1 in the system tray when you log in\n").arg(name);
    text += QStringLiteral("Exec=") + exec + u'\n';
    text += QStringLiteral("Icon=") + desktopId() + u'\n';
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    *entry = text.toUtf8();
    return true;
}
