#pragma once

#include <array>

namespace flyvane
{
// A note value a synchronised pass can last: its name on the knob, its length in quarter notes,
// and, from "1 BAR" on, how many bars of the song's meter a pass takes in "Bars" (0 below: such
// passes are laid in quarter notes from each bar line).
struct NoteValue
{
    const char* name;
    float beats;
    int barsPerPass;
};

constexpr int numNoteValues = 22;
constexpr int defaultNoteValue = 10; // "1/8"

// The note values, shortest first. Their order is the "speedBpm" parameter's: saved states keep
// the index.
const std::array<NoteValue, numNoteValues>& noteValues();

// The note value at an index, held to the table.
const NoteValue& noteValueAt(int index);
} // namespace flyvane
