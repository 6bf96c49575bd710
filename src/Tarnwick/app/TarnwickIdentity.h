#pragma once

// Who the program is to the desktop: its application name, the name users see, and the id of its desktop
// entry (tarnwick.desktop), which the icon, the autostart entry and the status item share.
namespace TarnwickIdentity {

// Sets all three on the application; callable before the application object exists.
void apply();

} // namespace TarnwickIdentity
