// The addresses (host names or IP texts) at which the client may reach the
// login server, in the order received; in memory only. Readers of the whole
// list put the default host first when the list is empty: the setting
// "Ledgerbank"/"DefaultConnectHost", else the built-in host name.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>

#include <string>
#include <vector>

class CConnectIPList;

class LEDGERBANK_EXPORT ICConnectIPList {
public:
    // Every member but Init, Uninit and GetConnectIPList answers -1 while
    // the list does not exist.
    static void Init();
    static void Uninit();
    static CConnectIPList* GetConnectIPList(int create);
    // One address per line ("\n" ends a line; other bytes stay).
    static int SetIPList(const char* text, unsigned length);
    // The list as text, each address followed by "\n"; the buffer stays
    // empty when the text does not fit. Returns the number of addresses.
    static int GetIPList(char* buffer, unsigned capacity);
    // The list itself (not a copy); use it on the thread that sets it.
    static int GetIPList(std::vector<std::string>** out);
    static int GetCount();
    static int GetFirstIP(char* buffer, unsigned capacity);
    static int PutIPToFront(const char* address, unsigned length);
    static int PutIPToBack(const char* address);
    static int RemoveIP(const char* address);
};
