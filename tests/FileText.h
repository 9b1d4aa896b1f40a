#pragma once
// Whole files as strings, for the tests that write files and look at what was written.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace plotwyn::test {

/// The whole file, byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// Writes `data` as the whole file.
inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

}  // namespace plotwyn::test
