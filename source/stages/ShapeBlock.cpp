#include "Stage.h"

#include <algorithm>

namespace zr
{
namespace
{
constexpr float secondPassBiasShare = 0.5f;
}

void Stage::shape (juce::dsp::AudioBlock<float>& block, int channelCount) noexcept
{
    withShaper (circuitRow->shaper, [&] (auto shaper) { shapeBlock<decltype (shaper)> (block, channelCount); });
}

template <typename Shaper>
void Stage::shapeBlock (juce::dsp::AudioBlock<float>& block, int channelCount) noexcept
{
    const int n = int (block.getNumSamples());
    if (channelCount <= 0 || n <= 0)
        return;

    const float biasScale = voicing.biasDepth * driveCurve;
    const bool interStage = voicing.interStageHighPassHz > 0.0f;
    const bool blocking = blockingDepth > 0.0f;
    const bool limiting = slewLimit > 0.0f;
    const float depth = blockingDepth;
    const float limit = slewLimit;

    for (int k = 0; k < channelCount; ++k)
    {
        auto& ch = channels[k];
        float* x = block.getChannelPointer (size_t (k));
        const float envCoeff = ch.envelopeCoeff;
        const float hpG = ch.interStageHighPass.gain();

        float envelope = ch.envelope;
        float charge = ch.blockingCharge;
        float slewPrev = ch.slewPrevious;
        float hpS = ch.interStageHighPass.s;

        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            envelope += (std::abs (in) - envelope) * envCoeff;

            if (blocking)
            {
                const float d = std::abs (in) - blockingThreshold;
                if (d > charge)
                    charge += (d - charge) * blockingAttack;
                charge = std::min (blockingCeiling, charge * blockingRelease);
            }

            const float bias = envelope / (envelope + 1.0f) * biasScale;
            const float u = in + bias - charge * depth;
            float y = applyAntiAliased<Shaper> (u, ch.firstPrevInput, ch.firstPrevIntegral);

            if (interStage)
            {
                y -= onePoleStep (y, hpS, hpG);
            }

            const float w = y * interStageGain + bias * secondPassBiasShare;
            float z = applyAntiAliased<Shaper> (w, ch.secondPrevInput, ch.secondPrevIntegral);

            if (limiting)
            {
                const float e = z - slewPrev;
                ++slewSamples;
                if (std::abs (e) > limit)
                    ++slewHits;
                z = slewPrev + std::clamp (e, -limit, limit);
                slewPrev = z;
            }

            x[i] = z;
        }

        ch.envelope = envelope;
        ch.blockingCharge = charge;
        ch.slewPrevious = slewPrev;
        ch.interStageHighPass.s = hpS;
    }
}

} // namespace zr
