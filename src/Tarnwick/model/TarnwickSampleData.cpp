#include "TarnwickSampleData.h"

PortSnapshot TarnwickSampleData::snapshot()
{
    PortSnapshot sample;
    sample.entries = {
        PortEntry { 3000, 48210, QStringLiteral("node"), QStringLiteral("next dev -p 3000"), 214.0, true, false },
        PortEntry { 5173, 49102, QStringLiteral("vite"), QStringLiteral("vite --host"), 96.0, true, false },
        PortEntry {
            5432, 1204, QStringLiteral("postgres"), QStringLiteral("postgres -D /opt/homebrew/var"), 62.0, true, true },
        PortEntry { 11434, 2219, QStringLiteral("ollama"), QStringLiteral("ollama serve"), 1420.0, true, false },
    };
    sample.protectedPorts = { 5432 };
    return sample;
}
