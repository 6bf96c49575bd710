#include <cstdio>

int main()
{
    std::fputs("tarnwick: the application is not assembled yet (entry and tray host are still to come)\n", stderr);
    return 1;
}
