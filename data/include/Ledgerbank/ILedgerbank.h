// Start-up, clearing and shutdown of every store of the library.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>

#include <string>
#include <vector>

// One registered store row, for tests: its place in the three orders (0 = not
// in that order), its facade, group ('A' or 'B'), whether ClearAllData creates
// it while absent, whether the row is built yet, and whether the store exists
// now.
struct LedgerbankRowForTesting {
    int initStep = 0;
    int unInitStep = 0;
    int clearStep = 0;
    std::string facade;
    char group = 'A';
    bool clearCreates = false;
    bool built = false;
    bool present = false;
};

class LEDGERBANK_EXPORT ILedgerbank {
public:
    ILedgerbank() = default;
    virtual ~ILedgerbank();

    // Creates the stores of group A, and of group B when `all` is true;
    // stores that exist stay as they are.
    static void Init(bool all);
    // Destroys every store that exists.
    static void UnInit();
    // Empties the stores that hold the leaving user's data.
    static void ClearAllData();
    // Empties the instant-messaging stores only.
    static void ClearIMData();

    // True while the application's cached data is being cleaned: stores that
    // keep a file then save it marked invalid.
    static bool ms_bClearCache;

private:
    struct Row;
    static const std::vector<Row>& Rows();
    friend std::vector<LedgerbankRowForTesting> LedgerbankRowsForTesting();
};

LEDGERBANK_TEST_EXPORT std::vector<LedgerbankRowForTesting> LedgerbankRowsForTesting();
