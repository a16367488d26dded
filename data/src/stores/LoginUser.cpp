#include "LedgerbankInternal.h"

namespace ledgerbank {

// The user store is not part of the library yet: no user is a fast-trade
// customer until it is.
bool IsFastTradeLoginUser() {
    return false;
}

}  // namespace ledgerbank
