// Calls between stores of the library that are not part of any facade.
#pragma once

namespace ledgerbank {

// Whether the logged-in user is one of the fast-trade customers, whose log
// lines carry local time. False while the user store is absent.
bool IsFastTradeLoginUser();

}  // namespace ledgerbank
