// A stored issuer `content` blob into a broker record, and every text the
// record derives from it.
#include <Ledgerbank/IData_NewBrokerList.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CNewBroker broker;
    if (!broker.MutableItem()->ParseFromArray(data, static_cast<int>(size))) return 0;
    broker.GetName();
    broker.GetAbbr();
    if (broker.broker_id_size() > 0) broker.m_matchedCode = broker.broker_id(0);
    if (broker.GetSearchName()->size() > 255) std::abort();
    // What a row stores is what it parses back.
    const std::string again = broker.Item().SerializeAsString();
    CNewBroker copy;
    if (!copy.MutableItem()->ParseFromString(again)) std::abort();
    if (copy.Item().SerializeAsString() != again) std::abort();
    return 0;
}
