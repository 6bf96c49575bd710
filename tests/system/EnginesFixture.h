#pragma once

// The container tests run beside real engines that privdesk.engines starts in namespaces of their own,
// around the test program: started from outside them, the program hands itself over to the fixture,
// which runs it again inside (with TARNWICK_ENGINES_WORK set).

#include <QtGlobal>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace TestSupport {

// Does not return outside the fixture (the exec replaces the program, or 1 when python3 cannot run);
// returns inside it, where the test goes on.
inline void enterEnginesFixture(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("TARNWICK_ENGINES_WORK"))
        return;
    std::vector<char *> arguments { const_cast<char *>("python3"), const_cast<char *>("-m"),
        const_cast<char *>("privdesk.engines"), const_cast<char *>("--") };
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execvp("python3", arguments.data());
    std::perror("python3");
    ::_exit(1);
}

} // namespace TestSupport
