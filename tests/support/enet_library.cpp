#include "support/enet_library.h"

#include <cstdlib>
#include <enet/enet.h>

void EnetLibrary::SetUp() {
    if (trace == TRACED)
        setenv("CORRIVANE_TRACE", "1", 1);
    ASSERT_EQ(enet_initialize(), 0);
}

void EnetLibrary::TearDown() {
    enet_deinitialize();
}
