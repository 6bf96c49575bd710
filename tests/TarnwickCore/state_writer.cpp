// Stores the two StateWriterLists in turn into the state file given as its argument, for
// ever, so a test can kill it with SIGKILL at any moment of a store. Prints "ready" once
// the first store is done.
#include "PortRecords.h"
#include "StateWriterLists.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick-state-writer <state.json>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const PortState states[] { { StateWriterLists::first() }, { StateWriterLists::second() } };
    PortStateFile::store(path, states[1]);
    std::printf("ready\n");
    std::fflush(stdout);
    for (unsigned i = 0;; ++i)
        PortStateFile::store(path, states[i % 2]);
}
