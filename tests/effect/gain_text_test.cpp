// gainText, the gain display every format shows, cut to four characters.
#include <gtest/gtest.h>

#include <limits>

#include "effect/core/gain_text.h"

namespace {

TEST(GainText, ReadsAsTheParameterDisplayDoes) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        float gain;
        const char* text;
    } cases[] = {{1.0f, "0.00"}, {0.5f, "-6.0"}, {0.1f, "-20."}, {0.0f, "-oo"},  {-1.0f, "-oo"},
                 {2.0f, "6.02"}, {1e-6f, "-120"}, {inf, "Huge"}, {std::numeric_limits<float>::quiet_NaN(), "NaN"}};
    for (const auto& c : cases) EXPECT_STREQ(vexobit::gainText(c.gain).data(), c.text) << c.gain;
}

}  // namespace
