#include "EditorSettings.h"

#include "UserFolders.h"

#include <algorithm>

namespace flyvane
{
namespace
{
constexpr auto rootTag = "FLYVANE_EDITOR";
constexpr auto zoomKey = "zoom";

// A settings file is a few bytes; anything much larger is not ours.
constexpr juce::int64 maxFileSize = 4096;

bool isZoomStep(int percent)
{
    return std::find(EditorSettings::zoomSteps.begin(), EditorSettings::zoomSteps.end(), percent) !=
           EditorSettings::zoomSteps.end();
}
} // namespace

juce::File EditorSettings::defaultFile()
{
    return userFolders::configHome().getChildFile("Flyvane").getChildFile("Editor.settings");
}

EditorSettings::EditorSettings(juce::File fileToUse) : file(std::move(fileToUse)) {}

int EditorSettings::zoomPercent() const
{
    if (!file.existsAsFile() || file.getSize() > maxFileSize)
        return zoomSteps.front();

    const auto xml = juce::parseXMLIfTagMatches(file.loadFileAsString(), rootTag);
    const auto percent = xml != nullptr ? xml->getIntAttribute(zoomKey, zoomSteps.front()) : zoomSteps.front();
    return isZoomStep(percent) ? percent : zoomSteps.front();
}

juce::Result EditorSettings::setZoomPercent(int percent) const
{
    if (!isZoomStep(percent))
        return juce::Result::fail("There is no zoom of " + juce::String(percent) + " %.");

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return juce::Result::fail("Cannot create the folder " + file.getParentDirectory().getFullPathName() + ": " +
                                  made.getErrorMessage());

    juce::XmlElement xml(rootTag);
    xml.setAttribute(zoomKey, percent);

    // Written under another name and renamed into place, so a crash never leaves half a file.
    if (!file.replaceWithText(xml.toString()))
        return juce::Result::fail("Cannot write " + file.getFullPathName() + ".");

    return juce::Result::ok();
}
} // namespace flyvane
