// libFuzzer entry: arbitrary bytes as a disk, listed every way.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    listFuzzInput(data, size);
    return 0;
}
