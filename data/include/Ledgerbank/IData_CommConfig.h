// Named text values that the modules of one process hand each other without
// linking to each other (product name, crash user id, markets whose quote
// permission changed). In memory only, per process; keys and values are kept
// in the ANSI code page, integers as decimal text.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

class Data_CommConfig;

class LEDGERBANK_EXPORT IData_CommConfig {
public:
    virtual ~IData_CommConfig();

    // The application shell makes and ends the store itself; every other
    // member does nothing (or returns 0) while it is absent.
    static void Init();
    static void Uninit();

    // Key and value are trimmed of " \n\t\v\r\f" at both ends before they are
    // stored; a later Add of the same trimmed key replaces the value. A null
    // key (or, for the text forms, a null value) stores nothing.
    static void Add(const char* key, int value);
    static void Add(const WCHAR* key, int value);
    static void Add(const char* key, const char* value);
    static void Add(const WCHAR* key, const WCHAR* value);

    // Exact, untrimmed key. The buffer's text is the default: a non-empty
    // result replaces it, cut to 258 characters (and to the capacity) and
    // terminated; an absent key leaves it as it was.
    static void Read(const char* key, char* buffer, int capacity = 260);
    static void Read(const WCHAR* key, WCHAR* buffer, int capacity = 260);

    // The leading decimal integer of the stored text; 0 when absent.
    static int ReadInt32(const char* key);
    static int ReadInt32(const WCHAR* key);

private:
    static plat::FacadeSlot<Data_CommConfig> ms_pImpl;
};
