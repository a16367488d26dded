// Records of the connection layer; nothing is built while the level is off.
#pragma once

#include <Logbook/Logbook.h>

#define LINKLOG(level, category)          \
    if (!Logbook::IsLevelEnable(level)) { \
    } else                                \
        Logbook(level, category, __FILE__, __func__, __LINE__)
