// The bundle's plug-ins driven through their descriptors, as a host would,
// against the core run directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "lv2/descriptors.h"
#include "lv2/plugins.h"
#include "tests/lv2/support/lv2_runner.h"
#include "tests/support/heap_probe.h"

namespace vexobit::lv2 {
namespace {

using lv2test::Buffers;
using lv2test::Instance;

// A plug-in variant to drive: its descriptor and how many audio channels it has.
struct Kind {
    const char* name;
    const LV2_Descriptor* descriptor;
    int channels;
};

// Every test below runs once for the stereo and once for the mono plug-in.
const Kind kKinds[] = {{"stereo", stereoDescriptor(), 2}, {"mono", monoDescriptor(), 1}};

// One instance, cleaned up with its descriptor.
class Owned {
public:
    // Instantiates with a bundle path that does not exist and no host features, and activates only
    // when instantiate answered a handle; a null handle marks a refusal.
    Owned(const Kind& kind, double rate) : descriptor(kind.descriptor), channels(kind.channels) {
        handle = descriptor->instantiate(descriptor, rate, "/nowhere/vexobit.lv2/", nullptr);
        if (handle) descriptor->activate(handle);
    }
    // Deactivates before cleanup, the order the LV2 lifecycle requires; a refused instance is
    // neither.
    ~Owned() {
        if (!handle) return;
        descriptor->deactivate(handle);
        descriptor->cleanup(handle);
    }
    // Not copyable, so each handle is cleaned up exactly once.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    // A non-owning view for the runner helpers; its handle is valid only while this Owned lives.
    Instance instance() const { return {descriptor, handle, channels}; }
    explicit operator bool() const { return handle != nullptr; }

private:
    const LV2_Descriptor* descriptor;
    LV2_Handle handle = nullptr;
    int channels;
};

// descriptorAt answers the plug-ins in kPlugins order, then null for the first index past the list
// and for any larger one.
TEST(Lv2Descriptors, ListTheBundlesPluginsInOrderThenStop) {
    for (std::uint32_t k = 0; k < kPlugins.size(); ++k) {
        ASSERT_NE(descriptorAt(k), nullptr);
        EXPECT_STREQ(descriptorAt(k)->URI, kPlugins[k].uri);
    }
    EXPECT_EQ(descriptorAt(static_cast<std::uint32_t>(kPlugins.size())), nullptr);
    EXPECT_EQ(descriptorAt(1000), nullptr);
}

TEST(Lv2Instantiate, RefusesSampleRatesItCannotUse) {
    const double refused[] = {0.0, -0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              1e300,    // no float holds it
                              1e-300};  // 0 as a float
    for (const Kind& kind : kKinds) {
        // Each rate must make instantiate answer null, which Owned reports as false.
        for (const double rate : refused) {
            SCOPED_TRACE(testing::Message() << kind.name << " at " << rate << " Hz");
            Owned plugin(kind, rate);
            EXPECT_FALSE(plugin);
        }
    }
}

struct Case {
    const Kind* kind;
    double rate;
    Buffers buffers;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.kind->name << " at " << c.rate << " Hz, " << lv2test::buffersName(c.buffers);
}

class Lv2SameAsCore : public testing::TestWithParam<Case> {};

TEST_P(Lv2SameAsCore, EveryChannelBitForBitInRandomBlocks) {
    const Case& c = GetParam();
    // Mixes gtest's random seed with the rate truncated to an integer, so rates differ in their
    // seeds but 44100 and 44100.5 share one.
    const std::uint32_t seed = static_cast<std::uint32_t>(testing::UnitTest::GetInstance()->random_seed()) ^
                               static_cast<std::uint32_t>(c.rate);
    SCOPED_TRACE(testing::Message() << c.kind->name << " at " << c.rate << " Hz, " << lv2test::buffersName(c.buffers)
                                    << ", seed " << seed);
    Owned plugin(*c.kind, c.rate);
    ASSERT_TRUE(plugin);
    const auto input = lv2test::testSignal(c.kind->channels, 24000, seed);
    // compareWithCore answers an empty string on a full match, so a failure prints where the first
    // sample differs.
    EXPECT_EQ(lv2test::compareWithCore(plugin.instance(), static_cast<float>(c.rate), c.buffers, input, seed), "");
}

std::vector<Case> sameAsCoreCases() {
    std::vector<Case> cases;
    for (const Kind& kind : kKinds) {
        // 44100.5 checks that a non-integer sample rate reaches the plug-in and the core alike.
        for (const double rate : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 44100.5}) {
            cases.push_back({&kind, rate, Buffers::kSeparate});
            cases.push_back({&kind, rate, Buffers::kInPlace});
            // The crossed layout exists only for stereo, where each output lands on the other
            // channel's input.
            if (kind.channels == 2) cases.push_back({&kind, rate, Buffers::kCrossed});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rates, Lv2SameAsCore, testing::ValuesIn(sameAsCoreCases()), [](const auto& info) {
    const Case& c = info.param;
    // The rate is scaled by 10 so 44100.5 names itself 441005 apart from 441000; spaces, as in "in
    // place", become underscores because gtest names allow only letters, digits and underscores.
    std::string name = std::string(c.kind->name) + "_" + std::to_string(static_cast<long>(c.rate * 10)) + "_" +
                       lv2test::buffersName(c.buffers);
    for (char& ch : name) {
        if (ch == ' ') ch = '_';
    }
    return name;
});

// A block through an instance with controls a host should not send gives
// the same bits as one with the values they are clamped to.
TEST(Lv2Controls, BadValuesSoundLikeTheClampedOnes) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct BadCase {
        float raw[3];
        float clamped[3];
    };
    // Columns are input dB, rate entry, output dB; NaN takes the defaults 0, 31, 0, an entry of
    // 9.4 rounds to 9, -7 goes to 0 and 99 to 31.
    const BadCase cases[] = {
        {{kNan, kNan, kNan}, {0.0f, 31.0f, 0.0f}},
        {{-kInf, 3.0f, 0.0f}, {-90.0f, 3.0f, 0.0f}},
        {{1e9f, -7.0f, 1e9f}, {24.0f, 0.0f, 24.0f}},
        {{-3.0f, 99.0f, -kInf}, {-3.0f, 31.0f, -90.0f}},
        {{6.0f, 9.4f, kNan}, {6.0f, 9.0f, 0.0f}},
    };
    const auto input = lv2test::testSignal(2, 6000, 11);
    for (const Kind& kind : kKinds) {
        // Takes as many channels of the two-channel signal as this kind has.
        const std::vector<std::vector<float>> in(input.begin(), input.begin() + kind.channels);
        for (const BadCase& c : cases) {
            SCOPED_TRACE(testing::Message() << kind.name << ": " << c.raw[0] << ", " << c.raw[1] << ", " << c.raw[2]);
            // Two fresh instances with equal history, so only the control values can make their
            // outputs differ.
            Owned bad(kind, 44100.0), good(kind, 44100.0);
            ASSERT_TRUE(bad && good);
            const auto got = lv2test::runBlock(bad.instance(), c.raw, in);
            const auto want = lv2test::runBlock(good.instance(), c.clamped, in);
            for (std::size_t ch = 0; ch < got.size(); ++ch) {
                // Bitwise equality of each channel, and every sample must be finite even with NaN
                // or infinite controls.
                EXPECT_EQ(std::memcmp(got[ch].data(), want[ch].data(), got[ch].size() * sizeof(float)), 0);
                for (const float x : got[ch]) ASSERT_TRUE(std::isfinite(x));
            }
        }
    }
}

// A host may reuse one instance for unrelated audio (Audacity runs a
// stereo track's channels through one mono instance, left then right):
// after deactivate/activate, the second signal sounds as through a fresh
// instance, bit for bit.
TEST(Lv2Lifecycle, ActivationStartsAfreshAsANewInstance) {
    const auto first = lv2test::testSignal(2, 3000, 5);
    const auto second = lv2test::testSignal(2, 2000, 6);
    const float controls[3] = {-3.0f, 4.0f, 0.0f};
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::vector<std::vector<float>> a(first.begin(), first.begin() + kind.channels);
        const std::vector<std::vector<float>> b(second.begin(), second.begin() + kind.channels);
        // fresh hears only the second signal; reused hears the first, is deactivated and
        // activated, then hears the second.
        Owned fresh(kind, 44100.0), reused(kind, 44100.0);
        const auto want = lv2test::runBlock(fresh.instance(), controls, b);
        const Instance instance = reused.instance();
        // Runs the first signal only to leave state behind in the reused instance.
        const auto before = lv2test::runBlock(instance, controls, a);
        instance.descriptor->deactivate(instance.handle);
        instance.descriptor->activate(instance.handle);
        const auto got = lv2test::runBlock(instance, controls, b);
        for (std::size_t ch = 0; ch < b.size(); ++ch) {
            EXPECT_EQ(std::memcmp(got[ch].data(), want[ch].data(), got[ch].size() * sizeof(float)), 0)
                << "channel " << ch;
            // The first signal must leave something behind to clear.
            EXPECT_NE(before[ch][before[ch].size() - 1], 0.0f) << "channel " << ch;
        }
    }
}

TEST(Lv2Run, ZeroFramesWritesNothing) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Owned plugin(kind, 44100.0);
        const Instance instance = plugin.instance();
        // Sentinel-filled buffers: 4 by 4 covers stereo's two inputs and two outputs; mono
        // connects only two of them.
        float controls[3] = {0.0f, 31.0f, 0.0f};
        constexpr float kSentinel = 12345.0f;
        float buffers[4][4];
        for (auto& buffer : buffers) std::fill(std::begin(buffer), std::end(buffer), kSentinel);
        for (std::uint32_t k = 0; k < 3; ++k) instance.descriptor->connect_port(instance.handle, k, &controls[k]);
        for (std::uint32_t k = 0; k < 2u * static_cast<std::uint32_t>(kind.channels); ++k) {
            instance.descriptor->connect_port(instance.handle, kFirstAudioPort + k, buffers[k]);
        }
        // A zero-frame run must not write to any connected buffer, so every sentinel must survive.
        instance.descriptor->run(instance.handle, 0);
        for (const auto& buffer : buffers) {
            for (const float x : buffer) EXPECT_EQ(x, kSentinel);
        }
    }
}

TEST(Lv2Run, UsesNoHeap) {
    const char* why = "";
    // install answers false with its reason in why when it cannot take effect.
    ASSERT_TRUE(test::heap::install(nullptr, &why)) << why;
    const auto input = lv2test::testSignal(2, 4096, 3);
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        Owned plugin(kind, 48000.0);
        const Instance instance = plugin.instance();
        std::vector<std::vector<float>> in(input.begin(), input.begin() + kind.channels);
        // The output buffers copy the inputs only to get their sizes; their contents are
        // overwritten.
        std::vector<std::vector<float>> out = in;
        float controls[3] = {-3.0f, 12.0f, 2.0f};
        for (std::uint32_t k = 0; k < 3; ++k) instance.descriptor->connect_port(instance.handle, k, &controls[k]);
        for (std::size_t ch = 0; ch < in.size(); ++ch) {
            instance.descriptor->connect_port(instance.handle, kFirstAudioPort + static_cast<std::uint32_t>(ch),
                                              in[ch].data());
            instance.descriptor->connect_port(
                instance.handle, kFirstAudioPort + static_cast<std::uint32_t>(in.size() + ch), out[ch].data());
        }
        // Resets the count after the buffers are set up and ports connected, so only the runs
        // below can add to it.
        test::heap::reset();
        {
            test::heap::Watch watch;
            // Frame counts from 0 up to the full 4096-frame buffers, all within what was
            // connected.
            for (std::uint32_t frames : {0u, 1u, 512u, 4096u}) instance.descriptor->run(instance.handle, frames);
        }
        EXPECT_EQ(test::heap::count(), 0) << "through " << test::heap::mechanism();
    }
}

}  // namespace
}  // namespace vexobit::lv2
