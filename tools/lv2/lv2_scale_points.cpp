// Rewrites the scale points of an LV2 bundle's dsp.ttl in place, in the parameters' own units.
// Runs after JUCE's juce_lv2_helper has written the file.

#include "ScalePoints.h"

#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: flyvane-lv2-scale-points BUNDLE/dsp.ttl\n";
        return 2;
    }

    std::ifstream in(argv[1], std::ios::binary);
    const std::string ttl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    if (!in || ttl.empty())
    {
        std::cerr << "flyvane-lv2-scale-points: cannot read " << argv[1] << "\n";
        return 1;
    }

    const auto fixed = flyvane::lv2::withPlainScalePoints(ttl);

    if (!fixed)
    {
        std::cerr << "flyvane-lv2-scale-points: " << argv[1] << " has scale points in an unknown form\n";
        return 1;
    }

    if (*fixed == ttl)
        return 0;

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << *fixed;
    out.close();

    if (!out)
    {
        std::cerr << "flyvane-lv2-scale-points: cannot write " << argv[1] << "\n";
        return 1;
    }

    return 0;
}
