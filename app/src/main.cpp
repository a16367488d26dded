#include <Bedrock/OMWarn.h>

#include <cstdio>

int main() {
    std::puts("vlqv: framework base started");
    return 0;
}
