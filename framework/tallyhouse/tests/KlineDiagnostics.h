// What the K-line code reports: lines written on log channel 2 and failed
// checks, both taken (and cleared) by the test that reads them.
#pragma once

#include <string>
#include <vector>

namespace klinetest {

std::vector<std::string> TakeLogLines();
// "file line" places of the failed checks reported since the last call.
std::vector<std::string> TakeFailedChecks();

}  // namespace klinetest
