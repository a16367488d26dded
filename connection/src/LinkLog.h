// Records of the connection layer; nothing is built while the level is off.
// A loop rather than an if, so the macro nests under an unbraced if.
#pragma once

#include <Logbook/Logbook.h>

#define LINKLOG(level, category)                                                    \
    for (bool linklog_on_ = Logbook::IsLevelEnable(level); linklog_on_; linklog_on_ = false) \
    Logbook(level, category, __FILE__, __func__, __LINE__)
