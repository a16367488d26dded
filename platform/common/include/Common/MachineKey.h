// Inputs of the keys that bind stored files to this machine: a 64-bit device
// identifier and a base key. Neither is a secret on its own; together with a
// store's fixed bytes they make a file unreadable on another machine.
#pragma once

#include <Common/CommonExport.h>

#include <cstdint>

// A stable 64-bit identifier of this machine: a hash of the system's machine
// id (/etc/machine-id, else /var/lib/dbus/machine-id), else of the
// installation's own device id text (GetDeviceIDEx). Never 0.
COMMON_EXPORT std::uint64_t GetDeviceID();

// Fills `length` bytes (at most 32) with the base key: the setting
// "Common"/"XKey" (64 hexadecimal digits) when it is set and well formed,
// else the built-in base key. False, with nothing written, for a null buffer
// or a length outside 1-32.
COMMON_EXPORT bool GetXKey(unsigned char* key, int length);

// Tests: the identifier GetDeviceID answers (0 goes back to the machine's).
COMMON_TEST_EXPORT void SetDeviceIDForTesting(std::uint64_t id);
