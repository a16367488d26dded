#pragma once
// Compiles the internal formula text into a CCalculateInfo.
#include <Formulacore/CalculateInfo.h>
#include <Formulacore/FormulacoreExport.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace fc {

class CompileContext;

struct InternalInput {
    std::string text;
    std::vector<std::string> paramNames, ownNames, fieldWords, outputNames;
    std::vector<float> paramValues;
};

class FORMULACORE_EXPORT CZNZParser {
public:
    // 0 on success, else 4 (position and line stay readable).
    int Parse(const InternalInput& in, CCalculateInfo* program);
    int Position() const { return tokStart_; }
    int Line() const { return line_; }
    static bool ReadNumberText(const std::string& t, float* value);

private:
    struct Operand {
        std::int64_t value = 0;
        int kind = 0;
    };
    bool SkipBlank();
    std::string ReadName();
    int ReadOperator();
    int ReadNumber(float* value);
    int ReadString(std::string* out);
    int ParseStatements();
    int ParseTarget(Statement* st);
    int ParseExpression(Operand* out, bool afterComma);
    int ParseVariable(const std::string& name, int* node);
    int ParseCall(const std::string& name, int* node);
    int ParseDrawing(const std::string& name);
    int ParseArgs(std::vector<int>* kinds, std::vector<std::int64_t>* values, bool dropEmpty);
    bool DrawArgOk(int kind, std::int64_t value, int depth) const;
    bool ConstArgOk(int kind, std::int64_t value, int depth) const;
    int Find(const std::vector<std::string>& list, const std::string& name) const;

    CCalculateInfo* p_ = nullptr;
    std::string text_;
    int len_ = 0;
    int pos_ = 0;
    int tokStart_ = 0;
    int line_ = 0;
    char cur_ = 0;
    std::vector<std::string> params_, own_, fields_, outputs_;
    std::vector<float> paramValues_;
    int hidden_ = 0;
    bool drawing_ = false;
    bool depMark_ = false;
    int exprDepth_ = 0;
    std::unordered_map<std::string, int> paramIndex_, ownIndex_, fieldIndex_, outputIndex_;
};

}  // namespace fc
