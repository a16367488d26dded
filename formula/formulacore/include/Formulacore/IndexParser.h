#pragma once
// Formula compiler: a parser object turns the text of an indicator formula
// into a compiled program (CCalculateInfo) and answers what the formula
// declares (outputs, attributes, parameters and their dependencies).
//
// Threads: every compile of the process is serialised by one lock; a parser
// object is used by one thread at a time. CParserHelper's word tests may run
// on any thread at any time (the keyword tables are built once, safely).
#include <Formulacore/CalculateInfo.h>
#include <Formulacore/FormulacoreExport.h>

#include <string>
#include <vector>

// Error record of the last compile; copied whole to the caller.
// line, position and column are 0-based and refer to the user's own text
// (comments and inserted sign zeros do not shift them). For code 27 (the
// internal stage failed) they refer to the generated internal text.
struct IndexParseError {
    int code = 0;
    int line = 0;
    int position = 0;
    int column = 0;
    char text[256] = {};  // GBK, NUL-terminated, empty unless the compiler set a message
};

class IIndexParser {
public:
    virtual bool Compile(const std::string& source, const std::vector<std::string>& paramNames,
                         const std::vector<float>& paramValues) = 0;
    virtual bool GetLastError(IndexParseError* error) = 0;
    virtual bool GetCalculateInfo(CCalculateInfo** info) = 0;
    virtual bool IsRecursive(bool* value) = 0;
    virtual bool IsLookAhead(bool* value) = 0;
    virtual bool IsLastBarDependent(bool* value) = 0;
    virtual bool UsesDataField(int code) = 0;
    virtual bool GetOutputLineCount(int* count) = 0;
    virtual bool GetOutputColor(int output, int* color) = 0;
    virtual bool GetOutputLineThick(int output, int* thick) = 0;
    virtual bool GetOutputDrawType(int output, int* type) = 0;
    virtual bool GetOutputName(int output, char* buffer, int length) = 0;
    virtual bool IsOutputHidden(int output, bool* hidden) = 0;
    virtual bool GetParamCount(int* count) = 0;
    virtual bool GetParamValue(int param, float* value) = 0;
    virtual bool GetParamName(int param, char* buffer, int length) = 0;
    virtual bool SetOutputColor(int output, int color) = 0;
    virtual bool SetOutputLineThick(int output, int thick) = 0;
    virtual bool SetParamValue(int param, float value) = 0;
    virtual std::vector<float>* GetOutputParamValues(int output) = 0;
    virtual std::vector<int>* GetOutputParamIndexes(int output) = 0;
    virtual std::vector<int>* GetParamOutputs(int param) = 0;
    virtual bool IsDrawFunctionOutput(int output, bool* isDrawFunction) = 0;

protected:
    ~IIndexParser() = default;  // released only through IndexObjCreator
};

class IIndexCalculator;

class FORMULACORE_EXPORT IndexObjCreator {
public:
    static IIndexParser* CreateIndexParserObj();
    static void ReleaseIndexParserObj(IIndexParser** parser);
    static IIndexCalculator* CreateIndexCalculatorObj();
    static void ReleaseIndexCalculatorObj(IIndexCalculator** calculator);
};

// Word tests of the formula editor. They build the keyword tables on first
// use, so they answer the same before and after the first compile.
class FORMULACORE_EXPORT CParserHelper {
public:
    static bool IsFunc(const std::string& word);
    static bool IsParamIndex(const std::string& word);
    static bool IsConst(const std::string& word);
};
