// JSON bodies of the A-share channels: a reply reader with one sticky
// validity flag, and a request writer whose compact form is what both brokers
// expect (no whitespace, members in ascending key order).
#pragma once

#include <Protoforge/ProtoforgeExport.h>

#include <json/value.h>

#include <cstdint>
#include <string>

// Reads one JSON value. "Required" reads fail when the member is missing,
// null or of a type that does not convert, and then leave the reader invalid
// for good; "optional" reads never touch the flag and give "" or 0 for a
// missing member. A reader over a non-object value is valid but every
// required member read fails.
class PROTOFORGE_TEST_EXPORT QVJsonReader {
public:
    QVJsonReader() = default;
    // A reader over an item of a list (a copy of it).
    explicit QVJsonReader(const Json::Value& value) : m_value(value) {}

    // Parses the text; false (and the reader invalid) when it is not one
    // complete JSON value. Trailing whitespace is allowed.
    bool Parse(const char* pData, int nLen);

    bool IsValid() const { return m_bOK; }
    void Invalidate() { m_bOK = false; }
    const Json::Value& Value() const { return m_value; }
    bool Has(const char* pszName) const;

    bool GetString(const char* pszName, std::string& out);
    bool GetInt32(const char* pszName, std::int32_t& out);
    bool GetInt64(const char* pszName, std::int64_t& out);
    bool GetUInt64(const char* pszName, std::uint64_t& out);
    bool GetDouble(const char* pszName, double& out);
    // A required array member, copied whole.
    bool GetArray(const char* pszName, Json::Value& out);

    std::string GetStringOpt(const char* pszName) const;
    std::int32_t GetInt32Opt(const char* pszName) const;
    std::int64_t GetInt64Opt(const char* pszName) const;
    double GetDoubleOpt(const char* pszName) const;

private:
    // The member, or null when it is absent or the value is no object.
    const Json::Value* Member(const char* pszName) const;
    bool Fail() {
        m_bOK = false;
        return false;
    }

    Json::Value m_value;
    bool m_bOK = true;
};

// Builds one request object. A set adds the member only when the object does
// not have it yet, so a member the operation chose is never overwritten by a
// channel default.
class PROTOFORGE_TEST_EXPORT QVJsonWriter {
public:
    void SetString(const char* pszName, const std::string& value);
    void SetInt(const char* pszName, std::int32_t value);
    void SetUInt(const char* pszName, std::uint32_t value);
    void SetInt64(const char* pszName, std::int64_t value);
    void SetUInt64(const char* pszName, std::uint64_t value);
    void SetDouble(const char* pszName, double value);
    // Any JSON value (an object such as the device information).
    void SetValue(const char* pszName, const Json::Value& value);
    bool Has(const char* pszName) const;

    // The compact text, with one trailing line feed when asked.
    std::string Write(bool bLineFeed) const;
    const Json::Value& Value() const { return m_obj; }

private:
    Json::Value m_obj{Json::objectValue};
};

// The compact text of any value (no whitespace, keys in ascending order).
PROTOFORGE_TEST_EXPORT std::string QVJson_WriteCompact(const Json::Value& value);
