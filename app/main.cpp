#include "core/AdminScanCLI.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // The elevated copy runs in command mode and never reaches the interface.
    vaskoro::core::AdminScanCLI::runIfRequested(argc, argv);

    std::puts("Vaskoro: the interface is not built yet; only the --admin-scan command mode works so far.");
    return 0;
}
