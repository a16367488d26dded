// The tab-process layer logs under the category "TABIPC".
#pragma once

#include <Logbook/Logbook.h>

#define TABLOG(level)                     \
    if (!Logbook::IsLevelEnable(level)) { \
    } else                                \
        Logbook(level, "TABIPC", __FILE__, __func__, __LINE__)
