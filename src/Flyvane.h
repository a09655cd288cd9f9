#pragma once

namespace flyvane
{
// Gain in decibels, then a cubic soft clip that maps [-1, 1] onto itself.
float softClip(float x, float driveDb);
} // namespace flyvane
