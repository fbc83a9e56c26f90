// gainText, the gain display for front ends without the plug-in framework,
// gives the plug-in's own text: AudioEffect::dB2string cut to four characters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "effect/gain_text.h"
#include "effect/text_limits.h"
#include "effect/vexobit.h"

namespace {

std::string frameworkText(Vexobit& effect, float gain) {
    char text[16] = {};
    effect.dB2string(gain, text, vexobit::kGainDisplayChars);
    return text;
}

std::string coreText(float gain) { return vexobit::gainText(gain).data(); }

TEST(GainText, EqualsTheFrameworksDecibelTextAtEverySliderStepAndEdge) {
    Vexobit effect(nullptr);
    std::vector<float> gains;
    // A web slider's steps from 0 to 1, as the floats the page sends.
    for (int i = 0; i <= 1000; ++i) gains.push_back(static_cast<float>(i / 1000.0));
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (const float edge : {-1.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1e-30f, 1e-6f, 0.7071068f, 1.0001f,
                             0.99999994f, 1.0000001f, 2.0f, 10.0f, 1000.0f, 1e30f, std::numeric_limits<float>::max(), inf,
                             -inf, std::numeric_limits<float>::quiet_NaN()}) {
        gains.push_back(edge);
    }
    for (const float gain : gains) {
        SCOPED_TRACE(gain);
        EXPECT_EQ(coreText(gain), frameworkText(effect, gain));
    }
}

TEST(GainText, EqualsTheFrameworksDecibelTextForRandomGains) {
    Vexobit effect(nullptr);
    const auto seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Every bit pattern of a positive float is as likely as any other:
    // gains from the subnormal to the largest, and NaNs.
    std::uniform_int_distribution<std::uint32_t> bits(0, 0x7fffffffu);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t pattern = bits(random);
        float gain;
        std::memcpy(&gain, &pattern, sizeof gain);
        ASSERT_EQ(coreText(gain), frameworkText(effect, gain)) << "gain bits 0x" << std::hex << pattern;
    }
}

TEST(GainText, ReadsAsTheParameterDisplayDoes) {
    const struct {
        float gain;
        const char* text;
    } cases[] = {{1.0f, "0.00"}, {0.5f, "-6.0"}, {0.1f, "-20."}, {0.0f, "-oo"}, {2.0f, "6.02"}, {1e-6f, "-120"}};
    for (const auto& c : cases) EXPECT_EQ(coreText(c.gain), c.text) << c.gain;
}

}  // namespace
