// Tagged diagnostic lines and dumps of unusable server answers.
#include <Bedrock/OMTime.h>
#include <Protoforge/Protoforge_Inner_Inline.h>

#include <algorithm>

namespace {

std::string LinePrefix(int nLevel, const char* pszTag, const char* pszFile, int nLine) {
    char szTime[OM::OM_TIME_STR_CAPACITY] = {};
    if (!OM::TimeStampToTimeStr(OM::GetSvrTimeStamp(), szTime, OM::OMTimeFmt_MD_HMS, "-", 8))
        szTime[0] = '\0';
    std::string strPrefix = szTime;
    strPrefix += " | K7R | ";
    strPrefix += QVBase_LogLevelName(nLevel);
    strPrefix += " | ";
    if (pszTag && *pszTag) {
        strPrefix += pszTag;
        strPrefix += " | ";
    }
    if (pszFile && *pszFile) {
        strPrefix += pszFile;
        strPrefix += ' ';
    }
    if (nLine > 0) {
        strPrefix += std::to_string(nLine);
        strPrefix += " | ";
    }
    return strPrefix;
}

// The line that introduces a dump, then the body (or as much of it as a dump
// may show), unless the command's bodies must never reach a log.
void DumpBody(IOMLog& log, unsigned nCmd, const char* pData, int nLen) {
    const bool bSecret = QVProto_IsSecretCmd(nCmd);
    const int nShown = bSecret ? 0 : std::min(std::max(nLen, 0), QVProto_DumpMaxBytes);
    if (bSecret)
        log << " withheld (Cmd=" << nCmd << " Len=" << nLen << ")";
    else if (nShown < nLen)
        log << " first " << nShown << " of " << nLen << " bytes";
    log << OMLog_End;
    if (pData && nShown > 0) OM::MemoryDump(pData, nShown, 0);
}

}  // namespace

const char* QVBase_LogLevelName(int nLevel) {
    switch (nLevel) {
        case 1:
            return "Debug";
        case 2:
            return "Info";
        case 4:
            return "Warning";
        case 8:
            return "Error";
        case 16:
            return "Fatal";
        default:
            break;
    }
    OM_WARN();
    return "";
}

IOMLog& QVBase_LogBegin(unsigned nChannel, int nLevel, const char* pszTag, const char* pszFile,
                        int nLine) {
    // Built before the channel is locked, so the lock is held only to append.
    const std::string strPrefix = LinePrefix(nLevel, pszTag, pszFile, nLine);
    return OMLog_Begin(nChannel, nLevel) << strPrefix;
}

IOMLog& QVBase_LogBeginWarn(const char* pszTag, const char* pszName, int nLine) {
    return QVBase_LogBegin(2, 4, pszTag, pszName, nLine);
}

bool QVProto_IsSecretCmd(unsigned nCmd) {
    switch (nCmd) {
        case 2900:  // trade unlock with the trade password
        case 2901:  // unlock finished with a token
        case 2902:  // trade cipher exchange
        case 2609:  // A-share login: picture code
        case 2610:  // A-share login: public key and time stamp
        case 2613:  // A-share login
        case 2611:  // A-share account binding
        case 2615:  // A-share account unbinding
        case 2009:  // partner account binding
            return true;
        default:
            return false;
    }
}

void QVProto_LogSvrReplyErr(unsigned nCmd, int nCode, const char* pData, int nLen,
                            const char* pszFile, int nLine) {
    if (!QVProto_IsSvrReplyErr(nCode)) return;
    IOMLog& log = QVBase_LogBegin(0, 8, "", pszFile, nLine);
    log << "SvrReplyErr Ret=" << nCode << " BodyDump:";
    DumpBody(log, nCmd, pData, nLen);
}

void QVProto_LogSvrPushErr(unsigned nCmd, const char* pData, int nLen, const char* pszFile,
                           int nLine) {
    IOMLog& log = QVBase_LogBegin(0, 8, "", pszFile, nLine);
    log << "SvrPushErr "
        << " BodyDump:";
    DumpBody(log, nCmd, pData, nLen);
}
