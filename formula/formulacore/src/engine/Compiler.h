#pragma once
// The formula compiler: checks and normalises a user formula and writes it
// as internal formula text plus the hand-over name lists.
#include <Formulacore/FormulacoreExport.h>

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fc {

// Error codes of the compiler.
enum : int {
    ErrUntranslatable = 8,
    ErrBadChar = 10,
    ErrUnknownWord = 11,
    ErrComparison = 12,
    ErrEndsInOperator = 13,
    ErrNoName = 14,
    ErrLogicRun = 15,
    ErrTooManyConsts = 16,
    ErrNameTooLong = 17,
    ErrTooManyOwn = 18,
    ErrTooManyOutputs = 19,
    ErrBrackets = 21,
    ErrArgCount = 22,
    ErrTwoOperands = 23,
    ErrRedefined = 24,
    ErrEmpty = 26,
    ErrInternal = 27,
    ErrSelfReference = 28,
};

inline constexpr int kMaxNames = 1000;
inline constexpr int kMaxConsts = 3000;
inline constexpr int kMaxStrings = 1000;
inline constexpr int kMaxColors = 100;
inline constexpr int kMaxLiteral = 31;
inline constexpr int kMaxNameLength = 32;

struct OutputAttr {
    int style = 0;
    int thick = 1;
    std::int32_t color = -1;
    bool colorGiven = false;
    bool noDraw = false;
};

class FORMULACORE_EXPORT CompileContext {
public:
    CompileContext();

    // Blanks comments, lower-cases, registers the parameters.
    void Prepare(const std::string& source, const std::vector<std::string>& names,
                 const std::vector<float>& values);
    int AddParameter(const std::string& name, float value);  // 0 registered, 2 refused
    bool CompileStatements();

    // Error fields.
    int errorCode = 0;
    std::string errorText;
    int errorPos = -1;  // offset in the user's text
    int errorLine = 0;
    int errorColumn = 0;

    // Names and attributes.
    std::vector<std::string> outputNames;
    std::vector<std::string> ownNames;
    std::vector<std::string> paramNames;
    std::vector<std::string> paramValueTexts;
    std::vector<OutputAttr> attrs;
    int OutputCount() const { return static_cast<int>(outputNames.size()); }
    int ParamCount() const { return static_cast<int>(paramNames.size()); }

    // Dependencies.
    std::vector<float> OutputParamValues(int output) const;
    std::vector<int> OutputParamIndexes(int output) const;
    std::vector<int> ParamOutputs(int param) const;

    // Result of the generation step.
    std::string internalText;
    std::vector<std::string> handParamNames;
    std::vector<float> handParamValues;
    std::vector<std::string> handOwnNames;
    std::vector<std::string> handFieldWords;
    std::vector<std::string> handOutputNames;
    std::vector<int> joined;  // token stream of all statements, each ended by id 1

private:
    struct Tok {
        int id;
        int off;  // offset in the prepared source
    };
    bool LookupWord(const std::string& word, int* id) const;
    bool CompileOne(const std::string& text, int start);
    bool Tokenise(const std::string& text, int start, std::vector<Tok>* out);
    void Normalise(std::vector<Tok>& toks);
    bool CheckStructure(const std::vector<Tok>& toks, int start, int endOff);
    void ApplyAttribute(int output, int t);
    bool Fail(int code, int preparedOffset, std::string text = {});

    // Generation.
    bool GenerateInternalScript();
    std::string TranslateStatement(std::size_t first, std::size_t last, int pass,
                                   std::size_t rangeStart);
    std::string ColorText(int output) const;
    std::string MakeDrawLine(int output) const;
    std::size_t FindArgumentEnd(std::size_t start, std::size_t last) const;
    void FillParserLists();

    std::string source_;           // prepared source
    std::vector<int> userOffset_;  // per prepared character: offset in the user's text
    std::string userText_;
    std::map<std::string, int> ownMap_, outputMap_, paramMap_;
    std::vector<float> constValues_;
    std::vector<std::string> constTexts_;
    std::vector<std::string> strings_;
    std::vector<std::string> colors_;
    int statementCounter_ = -1;
    std::map<int, std::vector<int>> deps_;
    std::map<int, std::vector<int>> reverseDeps_;
    std::vector<int> scratchDeps_;
    std::string definedName_;
    bool definedNameIsDef_ = false;
    std::vector<int> joinedOffsets_;
    std::vector<int> stmtOutput_;  // per joined statement: its output index, -1 for intermediates
    int curStmtOutput_ = -1;
    // Generation state.
    bool untranslatable_ = false;
    std::size_t untranslatableAt_ = 0;
    std::string untranslatableText_;
    std::vector<std::string> fieldWords_;
    int drawParamCounter_ = 0;
    bool genFailed_ = false;
    std::vector<std::string> pendingParamStmts_;
};

}  // namespace fc
