// The table that turns the server's error codes into user-visible texts in
// three languages, and the client's current language.
#pragma once

#include <Ledgerbank/LedgerbankDefine.h>
#include <Ledgerbank/LedgerbankExport.h>
#include <platform/facade.h>
#include <platform/types.h>

class Data_ErrCode;

class LEDGERBANK_EXPORT IData_ErrCode {
public:
    virtual ~IData_ErrCode();

    static void Clear();
    static int GetLocalVersionNo();
    static LanguageID GetLanguageID();
    static void SetLanguageID(LanguageID language);
    // Copies the code's text (at most 255 characters and the final 0) into
    // out, which holds at least 256 characters; LanguageID_Current follows
    // SetLanguageID. False, with out untouched, for an unknown code or
    // language.
    static bool GetErrDesc(int code, WCHAR* out, LanguageID language = LanguageID_Current);
    // Parses a plain table; only a whole, exactly consumed table replaces the
    // loaded one.
    static bool ReadFromBuf(const char* data, int length);
    // Reads a stored (compressed, enciphered) table file.
    static bool ReadFromFile(const WCHAR* path);

private:
    friend class ILedgerbank;
    static void Init();
    static void UnInit();
    static plat::FacadeSlot<Data_ErrCode> ms_pImpl;
};
