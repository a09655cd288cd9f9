#pragma once

#include <string>

namespace flyvane::lv2
{
// Replaces the file at path with text as one step: writes a temporary file in the same folder,
// gives it the original's permissions, and renames it over the original, so that a reader never
// sees half a file and a failed write leaves the original whole. Returns an empty string, or why
// the file could not be replaced (the temporary file is then removed).
std::string replaceFile(const std::string& path, const std::string& text);
} // namespace flyvane::lv2
