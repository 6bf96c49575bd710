#pragma once

// The program entry: the tooling modes first, then the command-line modes, else the tray application.
namespace TarnwickMain {

// Returns the process's exit status: a tooling mode's or a command-line mode's, 0 when a second start handed over to
// the running instance, else the application loop's (0 after Quit).
int main(int argc, char **argv);

// The well-known session-bus name that keeps one instance per session.
inline constexpr const char *instanceName = "org.tarnwick.Tarnwick";

} // namespace TarnwickMain
