#include "QVProtoReceiverImpl.h"

#include <Protoforge/IProtoforge.h>

bool QVProtoReceiverImpl_TCP::OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo,
                                          QV_ProtoRet enRet, const char* pData, int nLen,
                                          int nExtra) {
    return IProtoforge::OnRecvReply(nCmd, nConnID, nSerialNo, enRet, pData, nLen, nExtra);
}

bool QVProtoReceiverImpl_TCP::OnRecvPush(unsigned nCmd, unsigned nConnID, const char* pData,
                                         int nLen) {
    return IProtoforge::OnRecvPush(nCmd, nConnID, pData, nLen);
}

void QVProtoReceiverImpl_TCP::OnClose(unsigned nConnID) {
    IProtoforge::OnClose(nConnID);
}

bool QVProtoReceiverImpl_HTTP::OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo,
                                           QV_ProtoRet enRet, const char* pData, int nLen,
                                           int nExtra) {
    return IProtoforge::OnRecvReply(nCmd, nConnID, nSerialNo, enRet, pData, nLen, nExtra);
}

void QVProtoReceiverImpl_HTTP::OnClose(unsigned nConnID) {
    IProtoforge::OnClose(nConnID);
}
