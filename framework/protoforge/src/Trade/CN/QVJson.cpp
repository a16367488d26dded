#include "QVJson.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

bool QVJsonReader::Parse(const char* pData, int nLen) {
    m_value = Json::Value();
    if (!pData || nLen <= 0) return Fail();
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["allowComments"] = false;
    builder["failIfExtra"] = true;
    builder["stackLimit"] = 256;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(pData, pData + nLen, &m_value, &errors)) {
        m_value = Json::Value();
        return Fail();
    }
    m_bOK = true;
    return true;
}

const Json::Value* QVJsonReader::Member(const char* pszName) const {
    if (!pszName || !m_value.isObject()) return nullptr;
    const Json::Value* p = m_value.find(pszName, pszName + std::char_traits<char>::length(pszName));
    return (p && !p->isNull()) ? p : nullptr;
}

bool QVJsonReader::Has(const char* pszName) const {
    return Member(pszName) != nullptr;
}

bool QVJsonReader::GetString(const char* pszName, std::string& out) {
    const Json::Value* p = Member(pszName);
    if (!p || !p->isString()) return Fail();
    out = p->asString();
    return true;
}

bool QVJsonReader::GetInt32(const char* pszName, std::int32_t& out) {
    const Json::Value* p = Member(pszName);
    if (!p || !p->isInt()) return Fail();
    out = p->asInt();
    return true;
}

bool QVJsonReader::GetInt64(const char* pszName, std::int64_t& out) {
    const Json::Value* p = Member(pszName);
    if (!p || !p->isInt64()) return Fail();
    out = p->asInt64();
    return true;
}

bool QVJsonReader::GetUInt64(const char* pszName, std::uint64_t& out) {
    const Json::Value* p = Member(pszName);
    if (!p || !p->isUInt64()) return Fail();
    out = p->asUInt64();
    return true;
}

bool QVJsonReader::GetDouble(const char* pszName, double& out) {
    const Json::Value* p = Member(pszName);
    if (!p || !p->isNumeric() || p->isBool()) return Fail();
    out = p->asDouble();
    return true;
}

bool QVJsonReader::GetArray(const char* pszName, Json::Value& out) {
    const Json::Value* p = Member(pszName);
    if (!p || !p->isArray()) return Fail();
    out = *p;
    return true;
}

std::string QVJsonReader::GetStringOpt(const char* pszName) const {
    const Json::Value* p = Member(pszName);
    return (p && p->isString()) ? p->asString() : std::string();
}

std::int32_t QVJsonReader::GetInt32Opt(const char* pszName) const {
    const Json::Value* p = Member(pszName);
    return (p && p->isInt()) ? p->asInt() : 0;
}

std::int64_t QVJsonReader::GetInt64Opt(const char* pszName) const {
    const Json::Value* p = Member(pszName);
    return (p && p->isInt64()) ? p->asInt64() : 0;
}

double QVJsonReader::GetDoubleOpt(const char* pszName) const {
    const Json::Value* p = Member(pszName);
    return (p && p->isNumeric() && !p->isBool()) ? p->asDouble() : 0.0;
}

bool QVJsonWriter::Has(const char* pszName) const {
    return pszName && m_obj.isMember(pszName);
}

void QVJsonWriter::SetValue(const char* pszName, const Json::Value& value) {
    if (!pszName || Has(pszName)) return;
    m_obj[pszName] = value;
}

void QVJsonWriter::SetString(const char* pszName, const std::string& value) {
    SetValue(pszName, Json::Value(value));
}
void QVJsonWriter::SetInt(const char* pszName, std::int32_t value) {
    SetValue(pszName, Json::Value(value));
}
void QVJsonWriter::SetUInt(const char* pszName, std::uint32_t value) {
    SetValue(pszName, Json::Value(value));
}
void QVJsonWriter::SetInt64(const char* pszName, std::int64_t value) {
    SetValue(pszName, Json::Value(static_cast<Json::Int64>(value)));
}
void QVJsonWriter::SetUInt64(const char* pszName, std::uint64_t value) {
    SetValue(pszName, Json::Value(static_cast<Json::UInt64>(value)));
}
void QVJsonWriter::SetDouble(const char* pszName, double value) {
    SetValue(pszName, Json::Value(value));
}

std::string QVJson_WriteCompact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    return Json::writeString(builder, value);
}

std::string QVJsonWriter::Write(bool bLineFeed) const {
    std::string text = QVJson_WriteCompact(m_obj);
    if (bLineFeed) text += '\n';
    return text;
}
