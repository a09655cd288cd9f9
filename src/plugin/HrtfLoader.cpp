#include "HrtfLoader.h"

#include "LoaderThread.h"
#include "SharedHrtfSets.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace flyvane
{
namespace
{
const char* const builtInPlays = " Playing through the built-in set.";
const char* const noThread = "The file could not be read: no thread could be started to read it.";
const char* const noMemoryForBuiltIn = "There is not enough memory for the built-in HRTF set.";

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.c_str());
}

// The set for a file (or the built-in one) at a rate, and why the file's could not be made.
struct Made
{
    std::shared_ptr<const HrtfSet> set;
    bool fromFile = false;
    std::string problem;
};

Made make(const std::shared_ptr<const UserHrtf>& file, double rate)
{
    Made made;

    try
    {
        if (file != nullptr)
        {
            made.set = file->sharedSetAt(rate, made.problem);
            made.fromFile = made.set != nullptr;
        }

        if (made.set == nullptr)
            made.set = sharedHrtfSets::builtInAt(rate);
    }
    catch (const std::bad_alloc&)
    {
        if (made.problem.empty())
            made.problem = noMemoryForBuiltIn;
    }

    return made;
}
} // namespace

// What the loader knows, shared with the jobs it posts, which outlive it when it goes mid-job.
struct HrtfLoader::State
{
    explicit State(HrtfSetHolder& setsForAudio) : holder(&setsForAudio) {}

    mutable std::mutex lock;
    mutable std::condition_variable changed;

    // None once the loader is gone: nothing is installed after that.
    HrtfSetHolder* holder;
    double sessionRate = 44100.0;
    juce::String path, message;
    // The file asked for last, once read; none for the built-in set.
    std::shared_ptr<const UserHrtf> userSet;
    // Every load counts; a read that is not of the last load is dropped.
    std::uint64_t loads = 0, loadsRead = 0;
    std::shared_ptr<Cancellation> reading;
    bool readerRunning = false;

    // What the holder plays: made for which file (none for the built-in set) at which rate.
    bool installed = false;
    std::shared_ptr<const UserHrtf> installedFile;
    double installedRate = 0.0;
    int taps = 0;

    bool playsTheChoice() const
    {
        return installed && installedFile == userSet && installedRate == sessionRate;
    }

    // Makes the set for what is chosen now (the file read last, or the built-in set, at the
    // session's rate) outside the lock, and swaps it in under it, unless the choice changed
    // meanwhile: then it makes that one. Returns when the choice plays or the loader is gone.
    void settle()
    {
        for (;;)
        {
            std::shared_ptr<const UserHrtf> file;
            double rate = 0.0;

            {
                const std::lock_guard<std::mutex> guard(lock);

                if (holder == nullptr || playsTheChoice())
                    return;

                file = userSet;
                rate = sessionRate;
            }

            auto made = make(file, rate);
            const std::lock_guard<std::mutex> guard(lock);

            if (holder == nullptr)
                return;

            if (file == userSet && rate == sessionRate)
            {
                install(std::move(made), std::move(file), rate);
                return;
            }
        }
    }

    // Under the lock.
    void install(Made made, std::shared_ptr<const UserHrtf> file, double rate)
    {
        taps = made.set != nullptr ? made.set->taps() : 0;
        const auto failed = made.set == nullptr;
        holder->install(std::move(made.set));
        installed = true;
        installedFile = std::move(file);
        installedRate = rate;

        // "Loading..." stays until the file asked for last is read.
        if (loadsRead == loads && installedFile != nullptr)
            message = made.fromFile
                          ? "Playing through " + juce::File(fromUtf8(installedFile->path())).getFileName() + "."
                          : fromUtf8(made.problem) + builtInPlays;
        else if (loadsRead == loads && failed)
            message = fromUtf8(made.problem);

        changed.notify_all();
    }

    // On the loader thread: reads the file of a load (none: back to the built-in set) and makes
    // its set, unless a later load came or the loader went meanwhile.
    void read(std::uint64_t load, const std::string& file, const std::shared_ptr<Cancellation>& cancel)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);

            if (holder == nullptr || load != loads)
                return;

            readerRunning = !file.empty();
        }

        std::shared_ptr<const UserHrtf> read;
        std::string problem;

        try
        {
            if (!file.empty())
                read = sharedHrtfSets::file(file, cancel.get());
        }
        catch (const std::bad_alloc&)
        {
            problem = IsolatedSofaReader::outOfMemoryMessage;
        }

        {
            const std::lock_guard<std::mutex> guard(lock);
            readerRunning = false;
            changed.notify_all();

            if (holder == nullptr || load != loads)
                return;

            loadsRead = load;
            userSet = read != nullptr && read->loaded() ? read : nullptr;

            if (!file.empty() && userSet == nullptr)
                message = fromUtf8(read != nullptr ? read->problem() : problem) + builtInPlays;
        }

        settle();
    }
};

HrtfLoader::HrtfLoader(HrtfSetHolder& setsForAudio) : state(std::make_shared<State>(setsForAudio)) {}

HrtfLoader::~HrtfLoader()
{
    std::unique_lock<std::mutex> guard(state->lock);
    state->holder = nullptr;
    ++state->loads;

    if (state->reading != nullptr)
        state->reading->cancel();

    // A reader is killed as soon as it is cancelled; this only waits for it to be collected.
    state->changed.wait_for(guard, std::chrono::seconds(2), [this] { return !state->readerRunning; });
}

void HrtfLoader::prepare(double rate)
{
    {
        const std::lock_guard<std::mutex> guard(state->lock);
        state->sessionRate = rate;
    }

    state->settle();
}

int HrtfLoader::taps() const
{
    const std::lock_guard<std::mutex> guard(state->lock);
    return state->taps;
}

juce::String HrtfLoader::file() const
{
    const std::lock_guard<std::mutex> guard(state->lock);
    return state->path;
}

juce::String HrtfLoader::status() const
{
    const std::lock_guard<std::mutex> guard(state->lock);
    return state->message;
}

bool HrtfLoader::waitUntilSettled(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard(state->lock);
    return state->changed.wait_for(
        guard, timeout,
        [this] { return state->holder == nullptr || (state->loadsRead == state->loads && state->playsTheChoice()); });
}

// The file is read and its set made on the process's loader thread: a slow disk or a large set
// never holds up the host, and a later load or the loader's end cancels the read at once.
void HrtfLoader::load(const juce::String& file)
{
    const auto cancel = std::make_shared<Cancellation>();
    std::uint64_t load = 0;

    {
        const std::lock_guard<std::mutex> guard(state->lock);

        if (state->reading != nullptr)
            state->reading->cancel();

        state->reading = cancel;
        load = ++state->loads;
        state->path = file;
        state->message = file.isEmpty() ? juce::String() : "Loading " + juce::File(file).getFileName() + "...";
    }

    const auto shared = state;

    if (LoaderThread::post([shared, load, path = file.toStdString(), cancel] { shared->read(load, path, cancel); },
                           cancel))
        return;

    const std::lock_guard<std::mutex> guard(state->lock);

    if (load == state->loads && file.isNotEmpty())
        state->message = juce::String(noThread) + builtInPlays;
}
} // namespace flyvane
