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

// The KEMAR set claiming to be measured at 48 kHz: the same responses heard 9 % faster, a set that
// plays unlike the built-in one, so only an instance that read this file plays it. The rate is a
// small compressed chunk of Debian's file; 48000 compressed takes its place, the rest of the chunk
// zeros. Empty when the file is not the one this was made for.
inline std::string kemarAt48k()
{
    constexpr std::size_t at = 1173131;
    static const char rate44k[] = "\x78\x01\x63\x60\x60\x60\x68\xe8\x78\xea\x00\x00\x05\xaa\x02\x2e";
    static const char rate48k[] = "\x78\x01\x63\x60\x00\x82\x82\xe7\x0e\x00\x03\x66\x01\x98\x00\x00";
    auto bytes = fileBytes(FLYVANE_KEMAR_SOFA);

    if (bytes.size() < at + 16 || bytes.compare(at, 16, std::string(rate44k, 16)) != 0)
        return {};

    return bytes.replace(at, 16, std::string(rate48k, 16));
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
