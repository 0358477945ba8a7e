#include "Shapers.h"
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
    const int n = std::min (int (block.getNumSamples()), int (shapeInput.size()));
    if (channelCount <= 0 || n <= 0)
        return;

    const float biasScale = voicing.biasDepth * driveCurve;
    const bool interStage = voicing.interStageHighPassHz > 0.0f;
    const bool blocking = blockingDepth > 0.0f;
    const bool limiting = slewLimit > 0.0f;
    const float depth = blockingDepth;
    const float limit = slewLimit;
    float* const u = shapeInput.data();
    float* const bias = shapeBias.data();
    float* const integral = shapeIntegral.data();

    for (int k = 0; k < channelCount; ++k)
    {
        auto& ch = channels[k];
        float* x = block.getChannelPointer (size_t (k));

        // The envelope bias and the grid's blocking charge follow the input alone.
        {
            const float envCoeff = ch.envelopeCoeff;
            float envelope = ch.envelope;
            float charge = ch.blockingCharge;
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
                bias[i] = envelope / (envelope + 1.0f) * biasScale;
                u[i] = in + bias[i] - charge * depth;
            }
            ch.envelope = envelope;
            ch.blockingCharge = charge;
        }

        // The first pass, then the inter-stage coupling into the second.
        applyAntiAliased<Shaper> (u, x, integral, n, ch.firstPrevInput, ch.firstPrevIntegral);
        if (interStage)
        {
            const float hpG = ch.interStageHighPass.gain();
            float hpS = ch.interStageHighPass.s;
            for (int i = 0; i < n; ++i)
                x[i] -= onePoleStep (x[i], hpS, hpG);
            ch.interStageHighPass.s = hpS;
        }
        for (int i = 0; i < n; ++i)
            u[i] = x[i] * interStageGain + bias[i] * secondPassBiasShare;
        applyAntiAliased<Shaper> (u, x, integral, n, ch.secondPrevInput, ch.secondPrevIntegral);

        // Well's slew limit.
        if (limiting)
        {
            float slewPrev = ch.slewPrevious;
            for (int i = 0; i < n; ++i)
            {
                const float e = x[i] - slewPrev;
                ++slewSamples;
                if (std::abs (e) > limit)
                    ++slewHits;
                slewPrev += std::clamp (e, -limit, limit);
                x[i] = slewPrev;
            }
            ch.slewPrevious = slewPrev;
        }
    }
}
} // namespace zr
