/*
 * Keeps the note values in one function-local constexpr table and hands entries out by index,
 * clamping any index outside the table to its nearest end.
 */
#include "passes/NoteValues.h"

#include <algorithm>

namespace flyvane
{
const std::array<NoteValue, numNoteValues>& noteValues()
{
    // Beats are quarter notes: a dotted value is 3/2 of its plain one and a triplet 2/3 of it;
    // only the bar entries carry a bar count.
    static constexpr std::array<NoteValue, numNoteValues> table { {
        { "1/64 T", 1.0f / 24.0f, 0 }, { "1/64", 1.0f / 16.0f, 0 }, { "1/64 D", 3.0f / 32.0f, 0 },
        { "1/32 T", 1.0f / 12.0f, 0 }, { "1/32", 1.0f / 8.0f, 0 },  { "1/32 D", 3.0f / 16.0f, 0 },
        { "1/16 T", 1.0f / 6.0f, 0 },  { "1/16", 1.0f / 4.0f, 0 },  { "1/16 D", 3.0f / 8.0f, 0 },
        { "1/8 T", 1.0f / 3.0f, 0 },   { "1/8", 1.0f / 2.0f, 0 },   { "1/8 D", 3.0f / 4.0f, 0 },
        { "1/4 T", 2.0f / 3.0f, 0 },   { "1/4", 1.0f, 0 },          { "1/4 D", 3.0f / 2.0f, 0 },
        { "1/2 T", 4.0f / 3.0f, 0 },   { "1/2", 2.0f, 0 },          { "1/2 D", 3.0f, 0 },
        { "1 BAR", 4.0f, 1 },          { "2 BARS", 8.0f, 2 },       { "4 BARS", 16.0f, 4 },
        { "8 BARS", 32.0f, 8 },
    } };
    return table;
}

const NoteValue& noteValueAt(int index)
{
    // An index of -3 gives "1/64 T"; 40 gives "8 BARS".
    return noteValues()[static_cast<std::size_t>(std::clamp(index, 0, numNoteValues - 1))];
}
} // namespace flyvane
