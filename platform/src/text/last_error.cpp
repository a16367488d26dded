#include "text/last_error.h"

namespace plat::text {

namespace {
thread_local DWORD t_lastError = 0;
}

void SetLastErrorCode(DWORD code) { t_lastError = code; }

DWORD LastErrorCode() { return t_lastError; }

}  // namespace plat::text
