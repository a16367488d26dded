// The text functions report their Windows error numbers through this hook.
// It keeps the number per thread, as the system's last error does.
#pragma once

#include <platform/types.h>
#include <vlplatform/vlplatformExport.h>

namespace plat::text {

void SetLastErrorCode(DWORD code);
// Exported for the layer's own tests only.
VLPLATFORM_EXPORT DWORD LastErrorCode();

}  // namespace plat::text
