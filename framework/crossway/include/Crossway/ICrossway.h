// Crossway's module entry points. All of Crossway's state is static and lives
// from load to unload, so there is nothing to set up or tear down; the main
// program still calls these at start and exit like every framework module.
#pragma once

#include <Crossway/CrosswayExport.h>

class CROSSWAY_EXPORT ICrossway {
public:
    static void InitAll();
    static void UnInitAll();
};
