#include "PluginProcessor.h"

#include "Flyvane.h"
#include "PluginEditor.h"

#include <cmath>

namespace
{
// Until the host prepares us, blocks are processed in slices of this size.
constexpr int defaultWetChannels = 2;
constexpr int defaultWetSamples = 4096;

// A host that announces a huge block does not get a huge buffer; such blocks are sliced.
constexpr int largestWetSamples = 65536;

constexpr double tempoWithoutHost = 120.0;

struct Transport
{
    double tempo = tempoWithoutHost;
    bool playing = false;
};

// One query per block serves both the tempo and the transport state.
Transport readTransport(juce::AudioPlayHead* playHead)
{
    Transport transport;

    if (playHead == nullptr)
        return transport;

    if (const auto position = playHead->getPosition())
    {
        if (const auto bpm = position->getBpm())
            transport.tempo = *bpm;

        transport.playing = position->getIsPlaying();
    }

    return transport;
}
} // namespace

FlyvaneAudioProcessor::FlyvaneAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, juce::Identifier("PARAMETERS"), flyvane::createParameterLayout()),
      syncDivisionBeats { 1.0f / 24.0f, 1.0f / 16.0f, 3.0f / 32.0f, 1.0f / 12.0f, 1.0f / 8.0f, 3.0f / 16.0f,
                          1.0f / 6.0f,  1.0f / 4.0f,  3.0f / 8.0f,  1.0f / 3.0f,  1.0f / 2.0f, 3.0f / 4.0f,
                          2.0f / 3.0f,  1.0f,         3.0f / 2.0f,  4.0f / 3.0f,  2.0f,        3.0f,
                          4.0f,         8.0f,         16.0f,        32.0f },
      engine { sampleRate,
               bpm,
               angle,
               speedBpm,
               speedFree,
               speedSync,
               vol,
               periodSamples,
               periodCounter,
               fadeInLeft,
               fadeInRight,
               fadeOutLeft,
               fadeOutRight,
               syncDivisionBeats.data(),
               static_cast<int>(syncDivisionBeats.size()),
               levelGains },
      wetBuffer(defaultWetChannels, defaultWetSamples)
{
    for (const auto& id : flyvane::parameterIDs())
        apvts.addParameterListener(id, this);
}

FlyvaneAudioProcessor::~FlyvaneAudioProcessor()
{
    for (const auto& id : flyvane::parameterIDs())
        apvts.removeParameterListener(id, this);
}

const juce::String FlyvaneAudioProcessor::getName() const
{
    return "Flyvane";
}

void FlyvaneAudioProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate that cannot time a pass is ignored; the last usable one (44100 at first) stays.
    if (const auto rate = static_cast<float>(newSampleRate); std::isfinite(rate) && rate > 0.0f)
        sampleRate = rate;

    const auto wetSamples = maximumExpectedSamplesPerBlock > 0
                                ? juce::jmin(maximumExpectedSamplesPerBlock, largestWetSamples)
                                : defaultWetSamples;
    const auto wetChannels = juce::jmax(defaultWetChannels, getTotalNumInputChannels(), getTotalNumOutputChannels());
    wetBuffer.setSize(wetChannels, wetSamples);

    startPass();

    for (auto* fade : { &fadeInLeft, &fadeInRight, &fadeOutLeft, &fadeOutRight })
        fade->sampleRate = sampleRate;

    updateParameters();
    cues.prepare(sampleRate.load(), wetChannels, pitch.load(), verb.load());
}

void FlyvaneAudioProcessor::releaseResources() {}

void FlyvaneAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto outputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());

    for (auto channel = getTotalNumInputChannels(); channel < outputs; ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());

    const auto transport = readTransport(getPlayHead());
    const auto numSamples = buffer.getNumSamples();
    const auto sliceLength = wetBuffer.getNumSamples();

    // Slicing changes nothing audible: everything runs sample by sample and the tempo is read
    // once per block.
    for (auto start = 0; start < numSamples; start += sliceLength)
        processSlice(buffer, start, juce::jmin(sliceLength, numSamples - start), transport.playing,
                     static_cast<float>(transport.tempo));
}

void FlyvaneAudioProcessor::processSlice(juce::AudioBuffer<float>& buffer, int start, int numSamples, bool playing,
                                         float hostTempo)
{
    inputStage(buffer, start, numSamples);
    copyToWet(buffer, start, numSamples);

    auto* const* wet = wetBuffer.getArrayOfWritePointers();
    const auto numChannels = numProcessedChannels(buffer);
    const auto pitchNow = pitch.load(std::memory_order_relaxed);
    const auto verbNow = verb.load(std::memory_order_relaxed);

    if (!playing)
    {
        startPass();
        cues.stop(wet, numChannels, numSamples, pitchNow, verbNow);
    }
    else if (cues.shapesTheSound(pitchNow, verbNow))
    {
        cues.play(engine, wet, numChannels, numSamples, hostTempo, pitchNow, verbNow);
    }
    else
    {
        cues.playUnshaped(wet, numChannels, numSamples);
        flyvane::motionStage(engine, wet, numChannels, numSamples, hostTempo);
    }

    mixAndOutputStage(buffer, start, numSamples);
}

int FlyvaneAudioProcessor::numProcessedChannels(const juce::AudioBuffer<float>& buffer) const
{
    return juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels(), wetBuffer.getNumChannels());
}

// "input", "mix" and "output" are read once per slice: a change from another thread lands at the
// next block rather than the next sample (host automation arrives between blocks anyway), and
// each gain costs one power of ten per slice instead of one per sample.
void FlyvaneAudioProcessor::inputStage(juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const auto gain = juce::Decibels::decibelsToGain(input.load(std::memory_order_relaxed));

    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
        flyvane::inputStage(buffer.getWritePointer(channel, start), numSamples, gain);
}

void FlyvaneAudioProcessor::copyToWet(const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
        wetBuffer.copyFrom(channel, 0, buffer, channel, start, numSamples);
}

void FlyvaneAudioProcessor::mixAndOutputStage(juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    const auto mixPercent = mix.load(std::memory_order_relaxed);
    const auto gain = juce::Decibels::decibelsToGain(output.load(std::memory_order_relaxed));

    for (auto channel = 0; channel < numProcessedChannels(buffer); ++channel)
        flyvane::mixAndOutputStage(buffer.getWritePointer(channel, start), wetBuffer.getReadPointer(channel),
                                   numSamples, mixPercent, gain);
}

void FlyvaneAudioProcessor::startPass()
{
    flyvane::startPass(engine);
}

// Hosts render this long past the end of a region: the longest Doppler delay and the reverb's tail.
double FlyvaneAudioProcessor::getTailLengthSeconds() const
{
    return flyvane::MotionCues::tailSeconds();
}

bool FlyvaneAudioProcessor::acceptsMidi() const
{
    return false;
}

bool FlyvaneAudioProcessor::producesMidi() const
{
    return false;
}

bool FlyvaneAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* FlyvaneAudioProcessor::createEditor()
{
    return new FlyvaneAudioProcessorEditor(*this, apvts);
}

bool FlyvaneAudioProcessor::hasEditor() const
{
    return true;
}

int FlyvaneAudioProcessor::getNumPrograms()
{
    return 1;
}

int FlyvaneAudioProcessor::getCurrentProgram()
{
    return 0;
}

void FlyvaneAudioProcessor::setCurrentProgram(int) {}

const juce::String FlyvaneAudioProcessor::getProgramName(int)
{
    return {};
}

void FlyvaneAudioProcessor::changeProgramName(int, const juce::String&) {}

void FlyvaneAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    const auto xml = state.createXml();
    copyXmlToBinary(*xml, destData);
}

namespace
{
// Our states are two levels deep. The framework's XML reader, and the tree conversions after it,
// recurse once per level, so a document nested deep enough would overflow the stack.
constexpr int maxStateDepth = 64;

bool isXmlNameChar(juce::juce_wchar c)
{
    // The same characters juce::XmlDocument takes for names.
    return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == ':' || c == '.';
}

void skipName(juce::CharPointer_UTF8& p)
{
    while (isXmlNameChar(*p))
        ++p;
}

bool skipPast(juce::CharPointer_UTF8& p, const char* terminator)
{
    const auto index = p.indexOf(juce::CharPointer_ASCII(terminator));

    if (index < 0)
        return false;

    p += index + static_cast<int>(std::strlen(terminator));
    return true;
}

bool startsWith(juce::CharPointer_UTF8 p, const char* text)
{
    return juce::CharacterFunctions::compareUpTo(p, juce::CharPointer_ASCII(text),
                                                 static_cast<int>(std::strlen(text))) == 0;
}

// "&name;", "&#123;" or "&#x7b;". Anything else is refused: the framework's reader turns some
// malformed references (such as "&<a>;") into elements.
bool skipReference(juce::CharPointer_UTF8& p)
{
    ++p;

    if (*p == '#')
    {
        ++p;
        const auto hex = *p == 'x' || *p == 'X';

        if (hex)
            ++p;

        const auto isDigit = [hex](juce::juce_wchar c)
        { return hex ? juce::CharacterFunctions::getHexDigitValue(c) >= 0 : (c >= '0' && c <= '9'); };

        if (!isDigit(*p))
            return false;

        while (isDigit(*p))
            ++p;
    }
    else
    {
        if (!isXmlNameChar(*p))
            return false;

        skipName(p);
    }

    if (*p != ';')
        return false;

    ++p;
    return true;
}

bool skipMarkupOutsideElements(juce::CharPointer_UTF8& p)
{
    for (;;)
    {
        p.incrementToEndOfWhitespace();

        if (startsWith(p, "<!--"))
        {
            p += 4;
            if (!skipPast(p, "-->"))
                return false;
        }
        else if (startsWith(p, "<?"))
        {
            p += 2;
            if (!skipPast(p, "?>"))
                return false;
        }
        else
        {
            return true;
        }
    }
}

// Reads the start tag at p (on its '<'); says whether it was an empty element.
bool readStartTag(juce::CharPointer_UTF8& p, bool& isEmptyElement)
{
    ++p;

    if (!isXmlNameChar(*p))
        return false;

    skipName(p);

    for (;;)
    {
        p.incrementToEndOfWhitespace();

        if (*p == '/' && p[1] == '>')
        {
            p += 2;
            isEmptyElement = true;
            return true;
        }

        if (*p == '>')
        {
            ++p;
            isEmptyElement = false;
            return true;
        }

        if (!isXmlNameChar(*p))
            return false;

        skipName(p);
        p.incrementToEndOfWhitespace();

        if (*p != '=')
            return false;

        ++p;
        p.incrementToEndOfWhitespace();
        const auto quote = *p;

        if (quote != '"' && quote != '\'')
            return false;

        for (++p; *p != quote;)
        {
            if (*p == 0 || *p == '<')
                return false;

            if (*p == '&')
            {
                if (!skipReference(p))
                    return false;
            }
            else
            {
                ++p;
            }
        }

        ++p;
    }
}

// Walks the text without recursing, token for token as juce::XmlDocument will, and accepts a plain
// well-formed document (elements, attributes, text, comments, CDATA, and processing instructions
// outside the root) nested no deeper than maxStateDepth. A document type declaration is refused: the framework
// expands its entities with no limit on size or recursion. Text after the root is ignored, as the
// framework ignores it.
bool isPlainShallowXml(const juce::String& text)
{
    auto p = text.getCharPointer();

    if (!skipMarkupOutsideElements(p) || *p != '<')
        return false;

    for (auto depth = 0;;)
    {
        auto isEmptyElement = false;

        if (!readStartTag(p, isEmptyElement) || ++depth > maxStateDepth)
            return false;

        if (isEmptyElement && --depth == 0)
            return true;

        // Content up to the next start tag, leaving any elements that close on the way.
        for (;;)
        {
            const auto c = *p;

            if (c == 0)
                return false;

            if (c == '&')
            {
                if (!skipReference(p))
                    return false;
            }
            else if (c != '<')
            {
                ++p;
            }
            else if (startsWith(p, "<!--"))
            {
                p += 4;
                if (!skipPast(p, "-->"))
                    return false;
            }
            else if (startsWith(p, "<![CDATA["))
            {
                p += 9;
                if (!skipPast(p, "]]>"))
                    return false;
            }
            else if (startsWith(p, "<?"))
            {
                // The framework's reader loops forever on a processing instruction inside an
                // element that text follows; no state of ours has one there.
                return false;
            }
            else if (p[1] == '/')
            {
                p += 2;

                if (!isXmlNameChar(*p))
                    return false;

                skipName(p);
                p.incrementToEndOfWhitespace();

                if (*p != '>')
                    return false;

                ++p;

                if (--depth == 0)
                    return true;
            }
            else
            {
                break;
            }
        }
    }
}

// Whether text starts with a decimal number that the framework's reader can read without
// overflowing its exponent counter (an int, so "1e9999999999" is undefined behaviour).
bool startsWithReadableNumber(const juce::String& text)
{
    const auto isDigit = [](juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    auto mantissaDigits = 0;

    for (; isDigit(*p); ++p)
        ++mantissaDigits;

    if (*p == '.')
        for (++p; isDigit(*p); ++p)
            ++mantissaDigits;

    if (mantissaDigits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        while (*p == '0')
            ++p;

        // Beyond four digits the value is far outside any float anyway.
        for (auto exponentDigits = 0; isDigit(*p); ++p)
            if (++exponentDigits > 4)
                return false;
    }

    return true;
}

// The framework reads "nan" as NaN, "inf" and "1e39" as infinities and "" or "abc" as 0, and hands
// those to the parameter. A stored value that is not a finite number counts as missing instead, so
// the parameter takes its default.
bool isFiniteNumber(const juce::var& value)
{
    if (value.isString() && !startsWithReadableNumber(value.toString()))
        return false;

    const auto number = static_cast<double>(value);
    return std::isfinite(number) && std::abs(number) <= static_cast<double>(std::numeric_limits<float>::max());
}

void dropValuesThatAreNotFiniteNumbers(juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idKey("id"), valueKey("value");

    for (auto child : state)
    {
        if (parameters.getParameter(child.getProperty(idKey).toString()) == nullptr)
            continue;

        // A repeated attribute is kept twice; the framework reads the first.
        while (const auto* value = child.getPropertyPointer(valueKey))
        {
            if (isFiniteNumber(*value))
                break;

            child.removeProperty(valueKey, nullptr);
        }
    }
}

// The framework gives a parameter that the state lacks a fresh child without a value, which resets
// it to its default. A state saved before a parameter existed must leave that parameter alone, so
// its child is added here, at the end, with the current value.
void appendMissingParameters(juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idKey("id"), valueKey("value");

    for (const auto& id : flyvane::parameterIDs())
    {
        auto hasChild = false;

        for (const auto& child : state)
            hasChild = hasChild || child.getProperty(idKey).toString() == id;

        if (!hasChild)
        {
            juce::ValueTree child("PARAM");
            child.setProperty(idKey, id, nullptr);
            child.setProperty(valueKey, parameters.getRawParameterValue(id)->load(), nullptr);
            state.appendChild(child, nullptr);
        }
    }
}

// The length of the well-formed UTF-8 sequence at s, or 0 when there is none.
int utf8SequenceLength(const juce::uint8* s, int available)
{
    const auto lead = s[0];

    if (lead < 0x80)
        return 1;

    auto length = 0;
    juce::uint8 low = 0x80, high = 0xbf; // the range of the second byte

    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;

    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if (lead == 0xe0)
        low = 0xa0;
    else if (lead == 0xed)
        high = 0x9f;
    else if (lead == 0xf0)
        low = 0x90;
    else if (lead == 0xf4)
        high = 0x8f;

    if (length > available || s[1] < low || s[1] > high)
        return 0;

    for (auto i = 2; i < length; ++i)
        if (s[i] < 0x80 || s[i] > 0xbf)
            return 0;

    return length;
}

// JUCE's UTF-8 reader steps over as many bytes as a lead byte announces without looking at them,
// so a stray lead byte near the end would carry the XML reader past the terminating zero. Every
// byte that does not belong to a well-formed sequence is read as U+FFFD instead. The text ends at
// the first zero byte, as the framework reads it.
juce::String utf8Text(const char* data, int size)
{
    static constexpr char replacement[] = "\xef\xbf\xbd";
    const auto* bytes = reinterpret_cast<const juce::uint8*>(data);
    juce::MemoryOutputStream out(static_cast<size_t>(size));

    for (auto i = 0; i < size && bytes[i] != 0;)
    {
        if (const auto length = utf8SequenceLength(bytes + i, size - i); length > 0)
        {
            out.write(bytes + i, static_cast<size_t>(length));
            i += length;
        }
        else
        {
            out.write(replacement, 3);
            ++i;
        }
    }

    return out.toUTF8();
}

// The text of a block that AudioProcessor::copyXmlToBinary wrote, framed as getXmlFromBinary reads
// it; empty when the block is too short, has another magic number or a length of zero or less.
juce::String stateText(const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != magic)
        return {};

    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));

    if (length <= 0)
        return {};

    return utf8Text(static_cast<const char*>(data) + 8, juce::jmin(sizeInBytes - 8, length));
}
} // namespace

void FlyvaneAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto text = stateText(data, sizeInBytes);

    if (!isPlainShallowXml(text))
        return;

    const auto xml = juce::parseXML(text);

    if (xml == nullptr || !xml->hasTagName(apvts.state.getType()))
        return;

    auto state = juce::ValueTree::fromXml(*xml);
    dropValuesThatAreNotFiniteNumbers(state, apvts);
    appendMissingParameters(state, apvts);
    apvts.replaceState(state);
}

bool FlyvaneAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

void FlyvaneAudioProcessor::updateParameters()
{
    const auto read = [this](const juce::String& id) { return apvts.getRawParameterValue(id)->load(); };

    angle = read(angleID);
    speedBpm = static_cast<int>(read(speedBpmID));
    speedFree = read(speedFreeID);
    speedSync = read(speedSyncID) != 0.0f;
    vol = read(volID);
    pitch = read(pitchID);
    verb = read(verbID);
    input = read(inputID);
    mix = read(mixID);
    output = read(outputID);
}

void FlyvaneAudioProcessor::parameterChanged(const juce::String&, float)
{
    updateParameters();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new FlyvaneAudioProcessor();
}
