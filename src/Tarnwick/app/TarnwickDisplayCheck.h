#pragma once

// The tray needs a display; without one Qt would abort with its own message and a core dump's exit
// status. The program entry asks before the application exists and guards its construction:
//
//     if (const auto status = TarnwickDisplayCheck::refuseWithoutDisplay(argc, argv))
//         return *status;
//     TarnwickDisplayGuard guard; // while QApplication is built (TarnwickDisplayGuard.h)
//
// Both print "No display to show the tray on ..." on stderr and end with status 1.

#include <optional>

namespace TarnwickDisplayCheck {

inline constexpr int kExitNoDisplay = 1;

// 1 after the message when every platform Qt would try (-platform, QT_QPA_PLATFORM, else the default)
// needs a display whose variable (DISPLAY, WAYLAND_DISPLAY) is unset; else nothing.
std::optional<int> refuseWithoutDisplay(int argc, char **argv);

} // namespace TarnwickDisplayCheck
