#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/FunctionTable.h"
#include "engine/IndexParserImpl.h"

namespace fc {
namespace {

std::mutex& CompileLock() {
    static std::mutex* m = new std::mutex;  // never destroyed: compiles may run during exit
    return *m;
}

int DrawTypeOfStyle(int s) {
    switch (s) {
        case 1:
            return 1;
        case 2:
            return 3;
        case 3:
            return 4;
        case 4:
            return 5;
        case 5:
            return 6;
        case 6:
            return 7;
        case 10:
            return 8;
        case 13:
            return 9;
        case 14:
            return 10;
        case 15:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

bool CIndexParser::OutputCall(int output, int* code) const {
    if (!program_ || output < 0 || output >= static_cast<int>(program_->outputs.size()))
        return false;
    const Statement& st = program_->outputs[output];
    if (st.exprKind != OpndNode || st.expr < 0 ||
        st.expr >= static_cast<std::int64_t>(program_->nodes.size()))
        return false;
    const ExprNode& n = program_->nodes[static_cast<std::size_t>(st.expr)];
    if ((n.op != NodeCall && n.op != NodeCallState) || n.count < 1 ||
        program_->Kind(n, 0) != OpndFunc)
        return false;
    int c = static_cast<int>(program_->Value(n, 0));
    if (c < 500 || c > 516) return false;
    *code = c;
    return true;
}

bool CIndexParser::Compile(const std::string& source, const std::vector<std::string>& paramNames,
                           const std::vector<float>& paramValues) {
    if (compiled_ || paramNames.size() != paramValues.size()) return false;
    std::lock_guard<std::mutex> lock(CompileLock());
    program_.reset();
    context_.reset();
    compiled_ = textCompiled_ = false;
    outputCount_ = 0;
    error_ = IndexParseError{};
    context_ = std::make_unique<CompileContext>();
    context_->Prepare(source, paramNames, paramValues);
    textCompiled_ = context_->CompileStatements();
    if (!textCompiled_) {
        error_.code = context_->errorCode;
        error_.line = context_->errorLine;
        error_.position = context_->errorPos < 0 ? 0 : context_->errorPos;
        error_.column = context_->errorColumn;
        std::snprintf(error_.text, sizeof error_.text, "%s", context_->errorText.c_str());
        return false;
    }
    outputCount_ = context_->OutputCount();
    program_ = std::make_unique<CCalculateInfo>();
    InternalInput in;
    in.text = context_->internalText;
    in.paramNames = context_->handParamNames;
    in.paramValues = context_->handParamValues;
    in.ownNames = context_->handOwnNames;
    in.fieldWords = context_->handFieldWords;
    in.outputNames = context_->handOutputNames;
    CZNZParser parser;
    if (parser.Parse(in, program_.get()) != 0) {
        program_.reset();
        context_.reset();
        compiled_ = textCompiled_ = false;
        outputCount_ = 0;
        error_ = IndexParseError{};
        error_.code = 27;
        error_.line = parser.Line();
        error_.position = parser.Position();
        return false;
    }
    compiled_ = true;
    usedFields_.clear();
    usedFields_.insert(program_->fieldIds.begin(), program_->fieldIds.end());
    return true;
}

bool CIndexParser::GetLastError(IndexParseError* error) {
    if (!error) return false;
    *error = error_;
    return true;
}

bool CIndexParser::GetCalculateInfo(CCalculateInfo** info) {
    if (!compiled_ || !info) return false;
    *info = program_.get();
    return true;
}

bool CIndexParser::IsRecursive(bool* v) {
    if (!compiled_ || !v) return false;
    *v = program_->recursiveOption;
    return true;
}
bool CIndexParser::IsLookAhead(bool* v) {
    if (!compiled_ || !v) return false;
    *v = program_->lookAheadOption;
    return true;
}
bool CIndexParser::IsLastBarDependent(bool* v) {
    if (!compiled_ || !v) return false;
    *v = program_->lastBarOption;
    return true;
}

bool CIndexParser::UsesDataField(int code) {
    return compiled_ && usedFields_.count(code) != 0;
}

bool CIndexParser::GetOutputLineCount(int* count) {
    if (!count) return false;
    *count = 0;
    if (!compiled_) return false;
    *count = static_cast<int>(program_->outputs.size());
    return true;
}

bool CIndexParser::ValidOutput(int i) const {
    return compiled_ && context_ && i >= 0 && i < outputCount_;
}

bool CIndexParser::GetOutputColor(int output, int* color) {
    if (!ValidOutput(output) || !color) return false;
    const OutputAttr& a = context_->attrs[output];
    if (!a.colorGiven) return false;
    *color = a.color;
    return true;
}

bool CIndexParser::GetOutputLineThick(int output, int* thick) {
    if (!ValidOutput(output) || !thick) return false;
    *thick = context_->attrs[output].thick;
    return true;
}

bool CIndexParser::GetOutputDrawType(int output, int* type) {
    if (!ValidOutput(output) || !type || output >= static_cast<int>(context_->attrs.size()))
        return false;
    int code = 0;
    if (!OutputCall(output, &code)) return false;
    if (code >= 503)
        *type = 11 + (code - 503);
    else
        *type = DrawTypeOfStyle(context_->attrs[output].style);
    return true;
}

bool CIndexParser::GetOutputName(int output, char* buffer, int length) {
    if (!ValidOutput(output) || !buffer || length <= 0 ||
        output >= static_cast<int>(context_->outputNames.size()))
        return false;
    const std::string& name = context_->outputNames[output];
    if (name.find('.') != std::string::npos) {
        std::memset(buffer, 0, static_cast<std::size_t>(length));
        return true;
    }
    std::size_t n = std::min(name.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return true;
}

bool CIndexParser::IsOutputHidden(int output, bool* hidden) {
    if (!ValidOutput(output) || !hidden) return false;
    *hidden = context_->attrs[output].noDraw;
    return true;
}

bool CIndexParser::GetParamCount(int* count) {
    if (!compiled_ || !context_ || !count) return false;
    *count = context_->ParamCount();
    return true;
}

bool CIndexParser::ValidParam(int p) const {
    return compiled_ && context_ && p >= 0 && p < context_->ParamCount();
}

bool CIndexParser::GetParamValue(int param, float* value) {
    if (!ValidParam(param) || !value) return false;
    *value = static_cast<float>(std::atof(context_->paramValueTexts[param].c_str()));
    return true;
}

bool CIndexParser::GetParamName(int param, char* buffer, int length) {
    if (!ValidParam(param) || !buffer || length <= 0) return false;
    const std::string& name = context_->paramNames[param];
    std::size_t n = std::min(name.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return true;
}

bool CIndexParser::SetOutputColor(int output, int color) {
    if (!ValidOutput(output)) return false;
    context_->attrs[output].color = color;
    context_->attrs[output].colorGiven = true;
    return true;
}

bool CIndexParser::SetOutputLineThick(int output, int thick) {
    if (!ValidOutput(output)) return false;
    context_->attrs[output].thick = std::clamp(thick, 1, 9);
    return true;
}

bool CIndexParser::SetParamValue(int param, float value) {
    if (!ValidParam(param) || param >= static_cast<int>(program_->paramValues.size())) return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(value));
    context_->paramValueTexts[param] = buf;
    program_->paramValues[param] = value;
    return true;
}

std::vector<float>* CIndexParser::GetOutputParamValues(int output) {
    values_.clear();
    if (context_ && output >= 0 && output < context_->OutputCount())
        values_ = context_->OutputParamValues(output);
    return &values_;
}

std::vector<int>* CIndexParser::GetOutputParamIndexes(int output) {
    indexes_.clear();
    if (context_ && output >= 0 && output < context_->OutputCount())
        indexes_ = context_->OutputParamIndexes(output);
    return &indexes_;
}

std::vector<int>* CIndexParser::GetParamOutputs(int param) {
    outputs_.clear();
    if (context_ && param >= 0 && param < context_->ParamCount())
        outputs_ = context_->ParamOutputs(param);
    return &outputs_;
}

bool CIndexParser::IsDrawFunctionOutput(int output, bool* isDrawFunction) {
    int code = 0;
    if (!isDrawFunction || !OutputCall(output, &code)) return false;
    *isDrawFunction = code >= 503;
    return true;
}

}  // namespace fc

IIndexParser* IndexObjCreator::CreateIndexParserObj() {
    return new (std::nothrow) fc::CIndexParser;
}

void IndexObjCreator::ReleaseIndexParserObj(IIndexParser** parser) {
    if (!parser) return;
    IIndexParser* p = *parser;
    *parser = nullptr;
    delete dynamic_cast<fc::CIndexParser*>(p);
}
