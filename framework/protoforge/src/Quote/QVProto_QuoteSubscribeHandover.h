// Between the two senders of command 6211: the quote push module owns the
// command's reply callback and hands over the answers whose key the merged
// subscription module holds; a close drops that module's keys of the
// connection.
#pragma once

#include <Crossway/QVInter_Proto.h>

// True when the merged subscription module held the key (and took the reply).
bool QVProto_QuoteSubscribe_TakeReply(unsigned nConnID, unsigned nSerialNo, QV_ProtoRet enRet,
                                      const char* pData, int nLen);
void QVProto_QuoteSubscribe_OnClose(unsigned nConnID);
