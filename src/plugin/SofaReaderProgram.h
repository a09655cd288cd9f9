#pragma once

#include <string>

namespace flyvane
{
// Where flyvane-sofa-reader is: the program users' SOFA files are read in. Each bundle ships it
// beside the plug-in's own binary (Contents/x86_64-linux/ in a VST3, the bundle's folder in an
// LV2), the Standalone beside its executable and flyvane-render beside itself; the binary is
// whichever holds this code, found with dladdr. A program that links the plug-in's code and runs
// from elsewhere (the tests) names its reader with use().
class SofaReaderProgram
{
public:
    static constexpr const char* fileName = "flyvane-sofa-reader";

    // The reader this process starts: the one named with use(), else the one beside this binary.
    static std::string path();

    // Names the reader for the whole process; an empty path goes back to the one beside the binary.
    static void use(const std::string& path);

    // The folder of the binary (executable or shared object) that holds this code.
    static std::string folderOfThisBinary();
};
} // namespace flyvane
