#pragma once

namespace flyvane
{
// The fade between the two renderers, and between the two outputs of the renderer in space on a
// stereo track (the pan by side, the ears). A change waits for the wet signal to fade out over the
// fade time; then what was chosen takes over and fades in, another renderer from fresh history. A
// change back while fading goes back from where the fade stands.
class RendererSwitch
{
public:
    // Which renderer plays, and whether the one in space plays the ears.
    struct Choice
    {
        bool inSpace = false;
        bool binaural = false;

        bool operator==(const Choice& other) const
        {
            return inSpace == other.inSpace && binaural == other.binaural;
        }

        bool operator!=(const Choice& other) const
        {
            return !(*this == other);
        }
    };

    void prepare(float sampleRate, Choice choice);

    // Takes what is wanted now; what plays the next run.
    Choice follow(Choice wanted);

    // Fades a run of the wet signal while a change runs; true when the other renderer takes over
    // from the next run on (it must start from fresh history).
    bool fade(float* const* wet, int numChannels, int numFrames);

    bool rendersInSpace() const
    {
        return playing.inSpace;
    }

private:
    enum class Switching
    {
        none,
        out,
        in
    };

    int length = 1;
    Choice playing, wanted;
    Switching switching = Switching::none;
    int position = 0;
};
} // namespace flyvane
