#include "course/DistanceLaws.h"
#include "dsp/LinearFade.h"
#include "dsp/Simd.h"
#include "space/SpatialRenderer.h"

#include <algorithm>
#include <cmath>

// Where the renderer in space hears the source frame by frame: its place, its delays to the
// ears, and the gain, air and send that follow from its distance.
namespace flyvane
{
namespace
{
// The distance of the place (px, py, pz) and the unit vector towards it.
template <typename F>
inline FLYVANE_INLINE void heardFrom(F px, F py, F pz, float* distance, float* ux, float* uy, float* uz)
{
    const auto r = simd::greater(F(simd::sqrt(F(px * px + py * py + pz * pz))), F(1.0e-9f));
    const auto inverse = F(1.0f) / r;
    simd::store(distance, r);
    simd::store(ux, F(px * inverse));
    simd::store(uy, F(py * inverse));
    simd::store(uz, F(pz * inverse));
}

// A pass's weight in a crossfade at frames k of the run: the running pass rises to 1 and stays
// there, the fading one falls as much.
template <typename F> inline FLYVANE_INLINE F weightAt(const simd::IntsOf<F>& k, int done, int length, bool fadesOut)
{
    if (length <= 0)
        return F(1.0f);

    const auto risen = simd::lesser(F(1.0f), fade::weight(simd::toFloat<F>(k + done), static_cast<float>(length)));
    return fadesOut ? F(1.0f) - risen : risen;
}

template <typename F> struct Cues
{
    F gain, air, send;
};

// A frame's gain, air and send from its edge weight, level, crossfade weight and distance.
template <typename F>
inline FLYVANE_INLINE Cues<F> cuesAt(F sendEdge, F level, F weight, F distance, F verb, float airDepth, float sendScale)
{
    return { level * weight, F(1.0f) - verb * laws::farness<F>(distance) * airDepth,
             verb * laws::fullSend * sendEdge * sendScale * weight };
}
} // namespace

// On a line, within one pass and with the knobs at rest, the frames' delays and the places heard,
// in parallel lanes, with the arithmetic placePass has frame by frame. False, and nothing done,
// for any other run.
bool SpatialRenderer::steadyLine(Listener& listener, const PassFrames& pass)
{
    const auto count = pass.count;

    if (count <= 0)
        return false;

    const auto first = pass.clock[0], last = pass.clock[count - 1];
    const auto length = first.passLength;
    const auto end = static_cast<std::size_t>(count - 1);

    if (length < 1 || last.passLength != length || last.n - first.n != count - 1 || last.n >= length ||
        length != listener.lengthOfPass || course.nearest() != listener.nearestOfFlight ||
        pitchNow[0] != pitchNow[end] || nearestNow[0] != nearestNow[end])
        return false;

    const auto d0 = static_cast<double>(nearestNow[0]);
    const auto speed = static_cast<double>(pitchNow[0]) * listener.fullSpeed;

    if (speed != listener.flight.speed || d0 != listener.flight.nearest || length != listener.flightLength)
        return false;

    const auto flight = listener.flight;
    const auto inverseLength = listener.inverseLength;
    const auto n0 = first.n;
    const auto toNearest = course.nearestDirection(), travel = course.travelDirection();
    const auto closest = course.nearest();
    // The terms positionAt adds, in its order.
    const auto nx = closest * toNearest.x, ny = closest * toNearest.y, nz = closest * toNearest.z;
    const auto tx = static_cast<double>(travel.x), ty = static_cast<double>(travel.y),
               tz = static_cast<double>(travel.z);
    const auto moving = speed > 0.0;
    auto* const delay = delayLeft.data();
    auto* const distance = distances.data();
    auto* const ux = x.data();
    auto* const uy = y.data();
    auto* const uz = z.data();

    simd::forEachBatch(0, count,
                       [=](auto f, int k) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           using W = simd::Wide<F>;
                           const auto wide = [](double v) { return simd::broadcastWide<F>(v); };
                           const W s = simd::wideLanes<F>(n0 + k) * wide(inverseLength) - wide(0.5);
                           const auto d = moving ? W(flight.template inLanes<F>().delayAt(s)) : wide(0.0);

                           simd::storeWide(delay + k, d);
                           const W sent = s - d * wide(inverseLength);
                           const auto px = simd::narrow(W(wide(nx) + sent * wide(tx)));
                           const auto py = simd::narrow(W(wide(ny) + sent * wide(ty)));
                           const auto pz = simd::narrow(W(wide(nz) + sent * wide(tz)));
                           heardFrom<F>(px, py, pz, distance + k, ux + k, uy + k, uz + k);
                       });

    return true;
}

// The pass's gain, air and send at each frame of a steady line run, in parallel lanes, with the
// arithmetic placePass has frame by frame.
void SpatialRenderer::steadyCues(const Listener& listener, const PassFrames& pass)
{
    const auto n0 = pass.clock[0].n;
    const auto length = pass.clock[0].passLength;
    const auto edgeLength = edgeFade;
    const auto airDepth = farAirDepth;
    const auto sendScale = listener.sendScale;
    const auto fadeDone = pass.fadeDone, fadeLength = pass.fadeLength;
    const auto fadesOut = pass.fadesOut;
    const auto* const level = pass.level;
    const auto* const distance = distances.data();
    const auto* const verb = verbNow.data();
    auto* const gains = gain.data();
    auto* const airs = air.data();
    auto* const sendsOf = sendAmount.data();

    simd::forEachBatch(0, pass.count,
                       [=](auto f, int k) FLYVANE_INLINE
                       {
                           using F = decltype(f);
                           const auto n = simd::lanes<F>(n0 + k);
                           const auto cues =
                               cuesAt<F>(laws::edgeWeight<F>(n, length, edgeLength), simd::load<F>(level + k),
                                         weightAt<F>(simd::lanes<F>(k), fadeDone, fadeLength, fadesOut),
                                         simd::load<F>(distance + k), simd::load<F>(verb + k), airDepth, sendScale);
                           simd::store(gains + k, cues.gain);
                           simd::store(airs + k, cues.air);
                           simd::store(sendsOf + k, cues.send);
                       });
}

// Each frame's delays, gains, air and send for one pass, and where it hears the source from.
void SpatialRenderer::placePass(Listener& listener, const PassFrames& pass)
{
    const auto orbit = course.path() == Path::orbit;

    if (orbit || !steadyLine(listener, pass))
        return placeFrames(listener, pass, orbit);

    steadyCues(listener, pass);

    // Only the ears read a delay of their own. The ITD's measurements are looked up once a group.
    if (format.kind != SpatialOutput::Kind::binaural)
        return;

    for (int k = 0; k < pass.count;)
    {
        const auto end =
            hrtf != nullptr ? std::min(pass.count, k + itdStride - pass.clock[k].n % itdStride) : pass.count;

        if (hrtf != nullptr)
            itdAt(listener, pass.clock[k], orbit);

        for (; k < end; ++k)
            splitForEars(k, hrtf != nullptr ? listener.itdWithinGroup(pass.clock[k].n) : 0.0);
    }
}

// Frame k's delay for each ear, from the delay of its travel time.
void SpatialRenderer::earDelays(Listener& listener, int k, FrameClock frame, bool orbit)
{
    splitForEars(k, hrtf != nullptr ? itdAt(listener, frame, orbit) : 0.0);
}

// Each ear reads the line its half of the ITD away from the travel time, after the ears' lead.
void SpatialRenderer::splitForEars(int k, double itd)
{
    const auto i = static_cast<std::size_t>(k);
    const auto delay = delayLeft[i];
    const auto lead = earLeadSeconds * rate;
    delayLeft[i] = delay + lead - 0.5 * itd;
    delayRight[i] = delay + lead + 0.5 * itd;
}

// The pass's bookkeeping and its cues frame by frame: across a pass boundary, while the knobs
// glide, and on an orbit.
void SpatialRenderer::placeFrames(Listener& listener, const PassFrames& pass, bool orbit)
{
    const auto maxDelay = doppler.maxDelaySamples();

    for (int k = 0; k < pass.count; ++k)
    {
        const auto i = static_cast<std::size_t>(k);
        const auto frame = pass.clock[k];
        const auto length = std::max(frame.passLength, 1);

        if (length != listener.lengthOfPass || course.nearest() != listener.nearestOfFlight)
        {
            listener.lengthOfPass = length;
            listener.nearestOfFlight = course.nearest();
            listener.fullSpeed = fittingSpeed(length, listener.nearestOfFlight, maxDelay);

            // The knobs glide so that they bend the delay by little.
            if (&listener == &running)
            {
                const auto glides = flightGlides(length, listener.fullSpeed, listener.nearestOfFlight);
                pitchStep = glides.pitchStep;
                nearestStep = glides.nearestStep;
            }
        }

        const auto d0 = static_cast<double>(nearestNow[i]);
        const auto speed = static_cast<double>(pitchNow[i]) * listener.fullSpeed;

        if (speed != listener.flight.speed || d0 != listener.flight.nearest || length != listener.flightLength)
        {
            listener.flight = flightAt(speed, length, d0);
            listener.flightLength = length;
            listener.sendScale = laws::sendScaleAt(d0);
            listener.inverseLength = 1.0 / length;
        }

        // The sound heard at frame n was sent a travel time earlier, from where the source was then.
        auto delay = 0.0;
        const auto place = heardAt(listener, frame.n, orbit, delay);
        heardFrom<float>(place.x, place.y, place.z, &distances[i], &x[i], &y[i], &z[i]);
        delayLeft[i] = delay;

        const auto edge = laws::edgeWeight<float>(frame.n, length, edgeFade);
        auto level = pass.level[k];
        auto sendEdge = edge;

        if (orbit)
        {
            // 0 dB in front, the pass's depth straight behind.
            const auto behind = 0.5f * (1.0f - x[i]);
            level = frame.n < length ? std::pow(10.0f, 0.05f * behind * orbitDepthDb) : 0.0f;
            sendEdge = fadesAtEnds ? edge : 1.0f;
            level *= sendEdge;
        }

        const auto cues =
            cuesAt<float>(sendEdge, level, weightAt<float>(k, pass.fadeDone, pass.fadeLength, pass.fadesOut),
                          distances[i], verbNow[i], farAirDepth, listener.sendScale);
        gain[i] = cues.gain;
        air[i] = cues.air;
        sendAmount[i] = cues.send;

        if (format.kind == SpatialOutput::Kind::binaural)
            earDelays(listener, k, frame, orbit);
    }
}

// Where the source was when it sent the sound heard at frame n of the pass, and that delay.
Direction SpatialRenderer::heardAt(const Listener& listener, int n, bool orbit, double& delay) const
{
    const auto s = static_cast<double>(n) * listener.inverseLength - 0.5;
    delay = !orbit && listener.flight.speed > 0.0 ? listener.flight.delayAt(s) : 0.0;
    return course.positionAt(s - delay * listener.inverseLength);
}

// Each ear hears the source its own share of the interaural time difference apart. Looked up at
// every itdStride-th frame of the pass and drawn straight between, with each group's ends fixed
// at its first frame, so that blocks change nothing.
double SpatialRenderer::itdAt(Listener& listener, FrameClock frame, bool orbit)
{
    const auto length = std::max(frame.passLength, 1);
    const auto group = frame.n - frame.n % itdStride;

    if (group != listener.itdGroup || length != listener.itdLength || hrtf != listener.itdSet)
    {
        const auto lookUp = [&](int n)
        {
            auto ignored = 0.0;
            const auto weights = hrtf->weightsAt(heardAt(listener, n, orbit, ignored), listener.triangle);
            listener.triangle = weights.triangle;
            return std::clamp(hrtf->itdFor(weights), -earLeadSeconds, earLeadSeconds) * rate;
        };

        // The group after the last one starts where that one ended.
        const auto follows =
            group == listener.itdGroup + itdStride && length == listener.itdLength && hrtf == listener.itdSet;
        listener.itdFrom = follows ? listener.itdTo : lookUp(group);
        listener.itdTo = lookUp(group + itdStride);
        listener.itdGroup = group;
        listener.itdLength = length;
        listener.itdSet = hrtf;
    }

    return listener.itdWithinGroup(frame.n);
}
} // namespace flyvane
