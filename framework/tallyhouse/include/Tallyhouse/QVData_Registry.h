// What ITallyhouse::InitAll registered, for diagnostics and tests.
#pragma once

#include <Tallyhouse/TallyhouseExport.h>

// Writes up to `capacity` store names (facade class names) in registration
// order; returns how many stores are registered. Empty after UnInitAll.
TALLYHOUSE_EXPORT int QVData_GetRegisteredStores(const char** names, int capacity);
