#pragma once

// The SOFA files the user-file tests read: Debian's copy of MIT's KEMAR set, variations of it, and
// the input that crashes libmysofa 1.3.1.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace flyvane::test
{
inline std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline const std::string& kemarSofa()
{
    static const auto bytes = fileBytes(FLYVANE_KEMAR_SOFA);
    return bytes;
}

inline const std::string& sofaThatCrashesLibmysofa()
{
    static const auto bytes = fileBytes(FLYVANE_SOFA_CRASH_INPUT);
    return bytes;
}

// The KEMAR file claiming another convention of the same length.
inline std::string kemarAs(const std::string& convention)
{
    auto bytes = kemarSofa();
    const std::string from = "SimpleFreeFieldHRIR";
    bytes.replace(bytes.find(from), from.size(), convention.substr(0, from.size()));
    return bytes;
}
} // namespace flyvane::test
