#include <Bedrock/OMWarn.h>
#include <gtest/gtest.h>

TEST(BedrockSmoke, WarnCallIsSafe) { OM_WARN(); }
