#pragma once

#include <QByteArray>
#include <QString>

// Start at login through the desktop's XDG autostart directory: the entry
// <config>/autostart/<id>.desktop, where <config> is $XDG_CONFIG_HOME when that is an absolute
// path and ~/.config otherwise, and <id> the application's desktop file name
// (QGuiApplication::desktopFileName(), else its application name). The entry is named after
// QGuiApplication::applicationDisplayName(). Stateless: the file is the registration.
namespace VantreLoginItem {

// True only when the entry is a readable file that its [Desktop Entry] group does not switch
// off (Hidden=true or X-GNOME-Autostart-enabled=false).
bool isEnabled();

// true: writes the entry atomically, starting the running executable; a symbolic link in the
// entry's place is replaced, never written through. false: removes the entry; an entry that
// is not there counts as success, since the item is then off. Returns false on any failure
// (a full disk, a path that no entry can carry) and then leaves the file system as it was.
bool setEnabled(bool on);

// Where the entry lives, resolved from the environment on every call.
QString entryPath();

// One argument of an Exec= value: reserved characters quoted and escaped by the Desktop
// Entry rules, '%' doubled, then the key-file string escapes applied.
QString execArgument(const QString &argument);

// The whole Exec value that starts the program at `executable`, into *line: its quoted argument,
// or `/usr/bin/env "<path>"` for a path with '%' (which desktops refuse as the first word).
// False when no entry can carry the path (a byte that is not UTF-8, a control character, or
// '%' together with '=').
bool execLine(const QString &executable, QString *line, QString *errorText);

// The whole entry for a program at the given absolute path, into *entry; false as execLine.
bool desktopEntry(const QString &executable, QByteArray *entry, QString *errorText);

} // namespace VantreLoginItem
