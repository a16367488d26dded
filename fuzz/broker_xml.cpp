// A downloaded broker list (XML) written into a fresh working copy the way
// the update thread writes it.
#include <Ledgerbank/IData_NewBrokerList.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/vl_broker_xml_fuzz_" + std::to_string(::getpid()) + ".db";
    std::remove(path.c_str());
    brokerlist::WriteListForTesting(path, std::string(reinterpret_cast<const char*>(data), size),
                                    "fuzz");
    std::remove(path.c_str());
    return 0;
}
