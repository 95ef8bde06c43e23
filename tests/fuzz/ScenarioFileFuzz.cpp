// Fuzz target: the scenario file parser, text to a checked script or an error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/ScenarioFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScenarioFile::Error error;
    const ScenarioFile file =
        ScenarioFile::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json", error);
    // A refusal carries its place and reason; a parsed file has no error at all.
    if (!error.reason.empty() && error.at.empty()) __builtin_trap();
    if (!error.reason.empty() && !file.steps.empty()) __builtin_trap();
    return 0;
}
