#include "EditorSettings.h"

#include "SafeFile.h"
#include "UserFolders.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace flyvane
{
namespace
{
constexpr auto rootTag = "FLYVANE_EDITOR";
constexpr auto zoomKey = "zoom";

// A settings file is a few bytes; anything much larger is not ours.
constexpr std::size_t maxFileSize = 4096;

bool isZoomStep(int percent)
{
    return std::find(EditorSettings::zoomSteps.begin(), EditorSettings::zoomSteps.end(), percent) !=
           EditorSettings::zoomSteps.end();
}

// The zoom a settings file's text holds: only a whole document with our root and a zoom of digits
// alone counts. pugixml parses without recursing into elements and expands no entity of a
// document type, so no text can stall the window that asks.
int zoomIn(std::string& text)
{
    pugi::xml_document document;

    if (!document.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
        return 0;

    const auto root = document.document_element();

    if (std::strcmp(root.name(), rootTag) != 0)
        return 0;

    for (auto node = root.next_sibling(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element)
            return 0;

    const std::string_view value = root.attribute(zoomKey).value();
    auto percent = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), percent);
    return error == std::errc() && end == value.data() + value.size() ? percent : 0;
}
} // namespace

juce::File EditorSettings::defaultFile()
{
    return userFolders::configHome().getChildFile("Flyvane").getChildFile("Editor.settings");
}

EditorSettings::EditorSettings(juce::File fileToUse) : file(std::move(fileToUse)) {}

int EditorSettings::zoomPercent() const
{
    auto contents = safeFile::read(file.getFullPathName().toStdString(), maxFileSize);
    const auto percent = contents ? zoomIn(contents.bytes) : 0;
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

    // Written under another name and renamed into place, so a crash never leaves half a file, and a
    // link or a pipe of this name is replaced rather than written through.
    if (!file.replaceWithText(xml.toString()))
        return juce::Result::fail("Cannot write " + file.getFullPathName() + ".");

    return juce::Result::ok();
}
} // namespace flyvane
