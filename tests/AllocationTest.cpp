// Counts every heap allocation made while armed, through a replaced global operator new and,
// outside sanitizer builds, malloc and its relatives, and shows that processBlock makes none.

#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers supply their own malloc and operator new, so these builds define no replacements and
// every test skips itself.
#define FLYVANE_COUNT_ALLOCATIONS 0
#else
#define FLYVANE_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Only the armed thread counts, so the framework's other threads cannot disturb the result.
thread_local bool armed = false;
// Relaxed order is enough, because the tests read the count on the thread that counted, after the
// armed scope has ended.
std::atomic<long> allocations { 0 };

void noteAllocation()
{
    if (armed)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

// Allocations on this thread are counted from this guard's construction to its destruction.
struct Armed
{
    Armed()
    {
        armed = true;
    }
    ~Armed()
    {
        armed = false;
    }
};
} // namespace

#if FLYVANE_COUNT_ALLOCATIONS
// These replace the C library's allocation functions in the test binary. Each one forwards to a
// __libc_ function declared here, so the real allocation never comes back into these replacements.
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);

    void* malloc(size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc(pointer, size);
    }

    void* memalign(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    // aligned_alloc uses memalign too, so both count and allocate the same way.
    void* aligned_alloc(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    // Returns 0 on success and ENOMEM when the allocation gives null, as posix_memalign's callers
    // expect.
    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign(alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    // Frees are not counted, because the tests look only for new blocks.
    void free(void* pointer)
    {
        __libc_free(pointer);
    }
}

namespace
{
// A request for 0 bytes becomes 1, so new still returns a distinct pointer. A failed allocation
// throws bad_alloc, as the throwing forms of new must.
void* allocate(size_t size)
{
    noteAllocation();

    if (auto* p = __libc_malloc(size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned(size_t size, std::align_val_t alignment)
{
    noteAllocation();

    if (auto* p = __libc_memalign(static_cast<size_t>(alignment), size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new(size_t size)
{
    return allocate(size);
}
void* operator new[](size_t size)
{
    return allocate(size);
}
// The nothrow forms count as well, and return null on failure instead of throwing.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
// Every form of delete hands the block to __libc_free, aligned blocks included.
void operator delete(void* p) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}
#endif

namespace
{
class Allocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
#if !FLYVANE_COUNT_ALLOCATIONS
        GTEST_SKIP() << "the sanitizer owns the allocator";
#endif
        // Resetting the count makes each test count only its own allocations.
        allocations = 0;
    }

    // Processes blocks of many sizes, with the transport, the tempo and the parameters changing
    // between them; only the processBlock calls are counted.
    void processManyBlocks(FlyvaneAudioProcessor& processor, int numBlocks)
    {
        // The largest size, 65536, is the whole storage buffer, so no block is larger than
        // storage.
        const int sizes[] = { 512, 1, 7, 0, 333, 513, 4096, 64, 1024, 65536, 2, 9000 };
        // Zero, negative, NaN and huge tempi feed the processor values that no sane host would
        // send.
        const double tempi[] = { 120.0, 140.0, 0.0, -1.0, std::nan(""), 1.0e9, 60.0, 97.3 };
        const juce::String ids[] = { angleID, speedBpmID, speedFreeID, speedSyncID, volID,
                                     pitchID, verbID,     inputID,     mixID,       outputID };
        juce::Random random(42);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> storage(2, 65536);

        for (int block = 0; block < numBlocks; ++block)
        {
            const auto size = sizes[static_cast<size_t>(block) % std::size(sizes)];
            // Plays for 15 blocks, then stops for 5: blocks 15 to 19 give (block / 5) % 4 == 3.
            playHead.isPlaying = (block / 5) % 4 != 3;
            // The position is missing in blocks 13, 110, 207 and so on.
            playHead.hasPosition = block % 97 != 13;
            // There is no tempo when block % 11 == 7. Otherwise the tempo changes every 9 blocks;
            // for example, block 18 takes tempi[2], which is 0.
            playHead.bpm =
                block % 11 == 7 ? std::optional<double>() : tempi[static_cast<size_t>(block / 9) % std::size(tempi)];

            if (block % 3 == 0)
            {
                // Every third block gives one random parameter a random value. This runs before
                // arming, so the change notification itself is not counted.
                auto* parameter = processor.apvts.getParameter(
                    ids[static_cast<size_t>(random.nextInt(static_cast<int>(std::size(ids))))]);
                parameter->setValueNotifyingHost(random.nextFloat());
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                    storage.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);

            // Refers to storage's channels for size samples. It is built before arming, so
            // building it is not counted.
            juce::AudioBuffer<float> buffer(storage.getArrayOfWritePointers(), 2, size);

            {
                // Only the processBlock call runs armed.
                const Armed countingAllocations;
                processor.processBlock(buffer, midi);
            }
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    flyvane::test::TestPlayHead playHead;
};

// Checks the counter itself: one new and one malloc should give 2. The volatile pointers keep the
// compiler from removing the pairs.
TEST_F(Allocation, TheCounterSeesNewAndMalloc)
{
    {
        const Armed countingAllocations;
        auto* volatile p = new int(3);
        delete p;
        void* volatile q = std::malloc(24);
        std::free(q);
    }
    EXPECT_EQ(allocations.load(), 2);
}

TEST_F(Allocation, ProcessBlockNeverAllocates)
{
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    processor.prepareToPlay(48000.0, 512);

    processManyBlocks(processor, 5000);
    EXPECT_EQ(allocations.load(), 0);
}

TEST_F(Allocation, ProcessBlockBeforeAnyPreparationNeverAllocates)
{
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);

    // No prepareToPlay at all, so processBlock must cope with an unprepared processor without
    // allocating.
    processManyBlocks(processor, 1000);
    EXPECT_EQ(allocations.load(), 0);
}

TEST_F(Allocation, ProcessBlockAfterABadPreparationNeverAllocates)
{
    FlyvaneAudioProcessor processor;
    processor.setPlayHead(&playHead);
    // A sample rate and block size of 0, which no usable preparation has.
    processor.prepareToPlay(0.0, 0);

    processManyBlocks(processor, 1000);
    EXPECT_EQ(allocations.load(), 0);
}
} // namespace
