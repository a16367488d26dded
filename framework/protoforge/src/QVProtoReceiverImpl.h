// The protocol center's two receivers in the switchboard. They carry no data:
// everything goes to IProtoforge's statics.
#pragma once

#include <Crossway/QVInter_Proto.h>

class QVProtoReceiverImpl_TCP : public QVInter_TCPProtoReceiver {
public:
    ~QVProtoReceiverImpl_TCP() override = default;
    bool OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                     const char* pData, int nLen, int nExtra) override;
    bool OnRecvPush(unsigned nCmd, unsigned nConnID, const char* pData, int nLen) override;
    void OnClose(unsigned nConnID) override;
};

class QVProtoReceiverImpl_HTTP : public QVInter_HTTPProtoReceiver {
public:
    ~QVProtoReceiverImpl_HTTP() override = default;
    bool OnRecvReply(unsigned nCmd, unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                     const char* pData, int nLen, int nExtra) override;
    void OnClose(unsigned nConnID) override;
};
