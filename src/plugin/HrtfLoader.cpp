#include "HrtfLoader.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace flyvane
{
HrtfLoader::HrtfLoader(HrtfSetHolder& setsForAudio) : holder(setsForAudio) {}

HrtfLoader::~HrtfLoader()
{
    ++loads;
    const juce::ScopedLock lock(installing);

    if (reading != nullptr)
        reading->cancel();
}

void HrtfLoader::prepare(double newRate)
{
    sessionRate = newRate;

    if (rate != newRate)
        installAt(newRate);
}

int HrtfLoader::taps() const
{
    const juce::ScopedLock lock(installing);
    return setTaps;
}

// Making the built-in set at a rate takes a good part of a second; every instance after the first
// at that rate copies it.
std::unique_ptr<HrtfSet> HrtfLoader::builtInAt(double rateOfSet)
{
    static std::mutex lock;
    static std::map<double, std::unique_ptr<HrtfSet>> made;
    const std::lock_guard<std::mutex> guard(lock);
    auto& set = made[rateOfSet];

    if (set == nullptr)
        set = HrtfSet::builtIn(rateOfSet);

    return set != nullptr ? std::make_unique<HrtfSet>(*set) : nullptr;
}

// The set a session plays through at a rate: the user's own when one is loaded, else the built-in.
void HrtfLoader::installAt(double rateOfSet)
{
    const juce::ScopedLock lock(installing);
    std::unique_ptr<HrtfSet> set;

    if (userSet != nullptr)
    {
        std::string problem;
        set = userSet->setAt(rateOfSet, problem);

        if (set == nullptr)
            message = juce::String::fromUTF8(problem.c_str()) + " Playing through the built-in set.";
    }

    if (set == nullptr)
        set = builtInAt(rateOfSet);

    setTaps = set != nullptr ? set->taps() : 0;
    rate = rateOfSet;
    holder.install(std::move(set));
    holder.releaseRetired();
}

juce::String HrtfLoader::file() const
{
    const juce::ScopedLock lock(installing);
    return path;
}

juce::String HrtfLoader::status() const
{
    const juce::ScopedLock lock(installing);
    return message;
}

// The file is read and parsed on a thread of its own: a slow disk or a large set never holds up
// the host.
void HrtfLoader::load(const juce::String& file)
{
    const auto generation = ++loads;
    const auto cancel = std::make_shared<Cancellation>();

    {
        const juce::ScopedLock lock(installing);

        if (reading != nullptr)
            reading->cancel();

        reading = cancel;
        path = file;
        message = file.isEmpty() ? juce::String() : "Loading " + juce::File(file).getFileName() + "...";
    }

    if (file.isEmpty())
    {
        {
            const juce::ScopedLock lock(installing);
            userSet.reset();
        }

        installAt(sessionRate.load());
        return;
    }

    reader.addJob(
        [this, file, generation, cancel]
        {
            auto loaded = std::make_shared<const UserHrtf>(file.toStdString(), cancel.get());

            if (generation != loads.load())
                return;

            {
                const juce::ScopedLock lock(installing);

                if (!loaded->loaded())
                {
                    message = juce::String::fromUTF8(loaded->problem().c_str()) + " Playing through the built-in set.";
                    userSet.reset();
                }
                else
                {
                    message = "Playing through " + juce::File(file).getFileName() + ".";
                    userSet = std::move(loaded);
                }
            }

            installAt(sessionRate.load());
        });
}
} // namespace flyvane
