#pragma once

namespace flyvane
{
// The fade between the two renderers. A change waits for the wet signal to fade out over the fade
// time; then the other renderer takes over from fresh history and fades in. A change back while
// fading goes back from where the fade stands.
class RendererSwitch
{
public:
    void prepare(float sampleRate, bool inSpace);

    // Takes the renderer wanted now; whether the one in space plays the next run.
    bool follow(bool wantsSpace);

    // Fades a run of the wet signal while a change runs; true when the other renderer takes over
    // from the next run on (it must start from fresh history).
    bool fade(float* const* wet, int numChannels, int numFrames);

    bool rendersInSpace() const
    {
        return inSpace;
    }

private:
    enum class Switching
    {
        none,
        out,
        in
    };

    int length = 1;
    bool inSpace = false;
    Switching switching = Switching::none;
    int position = 0;
};
} // namespace flyvane
