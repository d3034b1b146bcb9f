// The test fixtures: their paths and their bytes. Needs TARNWICK_FIXTURES (the fixtures folder).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string Fixture(const std::string& name) {
    return std::string(TARNWICK_FIXTURES) + "/" + name;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
