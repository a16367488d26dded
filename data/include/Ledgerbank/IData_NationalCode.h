// The countries and dialling codes users may log in with, read once from
// "NationalCode.csv" beside the program, and the split of a phone account
// ("+", code, U+2B67, number) into its code and number.
#pragma once

#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

#include <cstdint>
#include <string>

struct Dts_NationalCode {
    WCHAR country_name[24];
    WCHAR national_code[10];
};

class Data_NationalCode;

class LEDGERBANK_EXPORT IData_NationalCode {
public:
    virtual ~IData_NationalCode();

    // Empties the table until the store is made again.
    static void Clear();
    static std::int32_t GetNationalCodeSize();
    // index from 0; outside the table copies nothing.
    static void GetOneCountryNameAndNationalCode(std::int32_t index, Dts_NationalCode* out);
    // index as IsNationalPhoneNumAcc returns it (table index + 2).
    static void GetNationalCode(std::int32_t index, WCHAR (&code)[10]);
    // The table index + 2 of the code the account carries (the last match
    // wins), with the number and the leading character plus code copied out;
    // -1 when no known code matches, 0 for a null account.
    static std::int32_t IsNationalPhoneNumAcc(const WCHAR* account, WCHAR (&number)[64],
                                              WCHAR (&code)[10]);

    // Tests: the file read when the store is made (empty: the program's).
    LEDGERBANK_TEST_ONLY static void SetFileForTesting(const std::u16string& path);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_NationalCode> ms_pImpl;
};
