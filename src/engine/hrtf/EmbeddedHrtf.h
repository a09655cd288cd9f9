#pragma once

namespace flyvane::embedded_hrtf
{
// The built-in set, made at build time by flyvane-hrtf-table from MIT's KEMAR measurements:
// `count` directions of (azimuth, elevation, ITD in seconds), and per direction the left ear's
// `taps` minimum-phase taps then the right ear's, at `sampleRate`.
extern const double sampleRate;
extern const int taps;
extern const int count;
extern const float directions[];
extern const float filters[];
} // namespace flyvane::embedded_hrtf
