#pragma once
#include <Formulacore/IndexParser.h>

#include <memory>
#include <set>

#include "engine/Compiler.h"
#include "engine/InternalParser.h"

namespace fc {

class FORMULACORE_EXPORT CIndexParser final : public IIndexParser {
public:
    virtual ~CIndexParser() = default;
    bool Compile(const std::string& source, const std::vector<std::string>& paramNames,
                 const std::vector<float>& paramValues) override;
    bool GetLastError(IndexParseError* error) override;
    bool GetCalculateInfo(CCalculateInfo** info) override;
    bool IsRecursive(bool* value) override;
    bool IsLookAhead(bool* value) override;
    bool IsLastBarDependent(bool* value) override;
    bool UsesDataField(int code) override;
    bool GetOutputLineCount(int* count) override;
    bool GetOutputColor(int output, int* color) override;
    bool GetOutputLineThick(int output, int* thick) override;
    bool GetOutputDrawType(int output, int* type) override;
    bool GetOutputName(int output, char* buffer, int length) override;
    bool IsOutputHidden(int output, bool* hidden) override;
    bool GetParamCount(int* count) override;
    bool GetParamValue(int param, float* value) override;
    bool GetParamName(int param, char* buffer, int length) override;
    bool SetOutputColor(int output, int color) override;
    bool SetOutputLineThick(int output, int thick) override;
    bool SetParamValue(int param, float value) override;
    std::vector<float>* GetOutputParamValues(int output) override;
    std::vector<int>* GetOutputParamIndexes(int output) override;
    std::vector<int>* GetParamOutputs(int param) override;
    bool IsDrawFunctionOutput(int output, bool* isDrawFunction) override;

    // The compile context of the last compile (tests read the internal text).
    const CompileContext* Context() const { return context_.get(); }

private:
    bool ValidOutput(int i) const;
    bool ValidParam(int p) const;
    bool OutputCall(int output, int* code) const;

    std::unique_ptr<CompileContext> context_;
    std::unique_ptr<CCalculateInfo> program_;
    int outputCount_ = 0;
    std::set<int> usedFields_;
    std::vector<float> values_;
    std::vector<int> indexes_;
    std::vector<int> outputs_;
    bool compiled_ = false;
    bool textCompiled_ = false;
    IndexParseError error_{};
};

}  // namespace fc
