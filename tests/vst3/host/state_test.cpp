// The component's saved state: the documented 36 bytes, a round trip that
// restores the sound, and hostile bytes refused with nothing changed.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "tests/vst3/support/render.h"

namespace vexobit::test::vst3 {
namespace {

// 4 marker bytes + 4 version bytes + three 8-byte doubles + a 4-byte CRC = 36.
constexpr std::size_t kStateBytes = 36;

// CRC-32 as zlib computes it, from a table, independent of the plug-in's.
std::uint32_t zlibCrc32(const std::uint8_t* bytes, std::size_t count) {
    // The table is a function-local static, so it is built once, on the first call, and shared
    // after that.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register starts at all ones and is inverted on return, so an empty input gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Writes little-endian whatever the host's byte order is: byte i holds bits 8i to 8i+7. For
// example, a uint32 value of 1 becomes 01 00 00 00.
template <typename Word>
void put(std::vector<std::uint8_t>& bytes, std::size_t at, Word word) {
    for (std::size_t i = 0; i < sizeof(Word); ++i) bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// A state written by hand from the README's table.
std::vector<std::uint8_t> handMade(double inputGain, double tickRate, double outputGain, std::uint32_t version = 1) {
    // Offsets: marker 0–3, version 4–7, input gain 8–15, tick rate 16–23, output gain 24–31, CRC
    // 32–35.
    std::vector<std::uint8_t> bytes(kStateBytes);
    std::memcpy(bytes.data(), "VXB3", 4);
    put(bytes, 4, version);
    put(bytes, 8, std::bit_cast<std::uint64_t>(inputGain));
    put(bytes, 16, std::bit_cast<std::uint64_t>(tickRate));
    put(bytes, 24, std::bit_cast<std::uint64_t>(outputGain));
    // The CRC covers bytes 0–31 only, so it never covers itself.
    put(bytes, 32, zlibCrc32(bytes.data(), 32));
    return bytes;
}

// The values reach the processor as changes at offset 0 in a zero-frame process call. Id 0 is
// input gain, 1 is rate and 2 is output gain, and the rate goes through normalizedOfEntry because
// the setting holds an entry.
void setProcessorValues(Instance& plugin, const Setting& setting) {
    ParameterChanges changes;
    changes.add({0, 0, setting.inputGain});
    changes.add({1, 0, normalizedOfEntry(setting.rateEntry)});
    changes.add({2, 0, setting.outputGain});
    ASSERT_EQ(plugin.process({}, {}, 0, &changes), kResultOk);
}

// Reads only the controller's view, which can differ from the processor's; the controllerOnly case
// below relies on that difference.
std::array<ParamValue, 3> controllerValues(Instance& plugin) {
    std::array<ParamValue, 3> values{};
    for (ParamID id = 0; id < 3; ++id) values[id] = plugin.e().getParamNormalized(plugin.controller, id);
    return values;
}

TEST(Vst3State, SavedBytesAreTheDocumentedForm) {
    Instance plugin;
    // A fresh instance saves 1.0 for all three values.
    EXPECT_EQ(plugin.saveState(), handMade(1.0, 1.0, 1.0)) << "the defaults";
    const Setting setting{0.375, 4, 0.8125};
    setProcessorValues(plugin, setting);
    // The rate is saved as the normalized value of entry 4, not as the entry number.
    EXPECT_EQ(plugin.saveState(), handMade(0.375, normalizedOfEntry(4), 0.8125));
}

TEST(Vst3State, RestoredStateGivesTheSameSoundAndControls) {
    const Setting setting{0.6, 11, 0.45};
    const float rate = 44100;
    std::vector<std::uint8_t> saved;
    {
        // The original is destroyed before the restore, so nothing can be shared between the two
        // instances except the bytes.
        Instance original;
        ASSERT_EQ(original.start(rate), kResultOk);
        setProcessorValues(original, setting);
        saved = original.saveState();
    }
    Instance restored;
    ASSERT_EQ(restored.restoreState(saved), kResultOk);
    EXPECT_EQ(restored.saveState(), saved);
    const std::array<ParamValue, 3> expected = {0.6, normalizedOfEntry(11), 0.45};
    EXPECT_EQ(controllerValues(restored), expected);
    ASSERT_EQ(restored.start(rate), kResultOk);
    const std::vector<float> input = testSignal(8000, 3);
    std::vector<float> l(8000), r(8000);
    // Both channels are fed the same input, and only the left output is compared sample by sample
    // with the reference.
    ASSERT_EQ(restored.process({input.data(), input.data()}, {l.data(), r.data()}, 8000), kResultOk);
    EXPECT_EQ(firstDifference(l, coreOutput(input, setting, rate)), -1);

    // The controller takes the component's state as hosts hand it over.
    Instance controllerOnly;
    MemoryStream stream(saved);
    ASSERT_EQ(controllerOnly.e().setComponentState(controllerOnly.controller, &stream), kResultOk);
    EXPECT_EQ(controllerValues(controllerOnly), expected);
    // setComponentState changed the controller only: the component still saves the defaults.
    EXPECT_EQ(controllerOnly.saveState(), handMade(1.0, 1.0, 1.0)) << "the processor keeps its own values";
}

TEST(Vst3State, StateHandedOverPiecewiseIsRestored) {
    MemoryStream stream(handMade(0.25, normalizedOfEntry(30), 0.5));
    // Each read returns at most 5 bytes, so the 36 bytes arrive over 8 reads (7 × 5 + 1). The
    // plug-in must keep reading after short reads.
    stream.readChunk = 5;
    Instance plugin;
    ASSERT_EQ(plugin.c().setState(plugin.component, &stream), kResultOk);
    EXPECT_EQ(plugin.saveState(), handMade(0.25, normalizedOfEntry(30), 0.5));
}

TEST(Vst3State, HostileBytesAreRefusedAndChangeNothing) {
    const std::vector<std::uint8_t> good = handMade(0.5, normalizedOfEntry(7), 0.25);
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"nothing", {}},
        {"one byte short", {good.begin(), good.end() - 1}},
        {"one byte over", [&] { auto b = good; b.push_back(0); return b; }()},
        {"twice the state", [&] { auto b = good; b.insert(b.end(), good.begin(), good.end()); return b; }()},
        {"another marker", [&] { auto b = good; b[0] = 'W'; put(b, 32, zlibCrc32(b.data(), 32)); return b; }()},
        {"version 2", handMade(0.5, normalizedOfEntry(7), 0.25, 2)},
        {"version 0", handMade(0.5, normalizedOfEntry(7), 0.25, 0)},
        {"a value above 1", handMade(1.5, 0.0, 0.0)},
        {"a value below 0", handMade(0.5, -0.25, 0.0)},
        {"NaN", handMade(0.5, 0.5, std::numeric_limits<double>::quiet_NaN())},
        {"infinity", handMade(std::numeric_limits<double>::infinity(), 0.5, 0.5)},
        {"text", std::vector<std::uint8_t>(kStateBytes, 'x')},
    };
    // 36 bytes × 2 bits gives 72 more cases. Flips in bytes 0–31 break the CRC, and flips in 32–35
    // break the CRC field itself.
    for (std::size_t byte = 0; byte < kStateBytes; ++byte)
        for (int bit : {0, 7}) {
            auto damaged = good;
            damaged[byte] ^= static_cast<std::uint8_t>(1u << bit);
            cases.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(byte) + " flipped", damaged});
        }

    Instance plugin;
    ASSERT_EQ(plugin.restoreState(good), kResultOk);
    // Moving control 2 to 0.75 makes the controller differ from the saved state, so a refused
    // restore that reset the controls would be caught.
    ASSERT_EQ(plugin.e().setParamNormalized(plugin.controller, 2, 0.75), kResultOk);
    const std::array<ParamValue, 3> controls = controllerValues(plugin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The component and the controller are each offered every case, and after each one both
        // the saved bytes and the controls must be unchanged.
        EXPECT_EQ(plugin.restoreState(c.bytes), kInvalidArgument);
        MemoryStream stream(c.bytes);
        EXPECT_EQ(plugin.e().setComponentState(plugin.controller, &stream), kInvalidArgument);
        EXPECT_EQ(plugin.saveState(), good);
        EXPECT_EQ(controllerValues(plugin), controls);
    }

    MemoryStream failing(good);
    // Every read then returns kResultFalse before any byte is copied.
    failing.failReads = true;
    EXPECT_EQ(plugin.c().setState(plugin.component, &failing), kInvalidArgument);
    EXPECT_EQ(plugin.c().setState(plugin.component, nullptr), kInvalidArgument);
    EXPECT_EQ(plugin.e().setComponentState(plugin.controller, nullptr), kInvalidArgument);
    EXPECT_EQ(plugin.saveState(), good);
}

TEST(Vst3State, SavingIntoAStreamThatRefusesIsReported) {
    Instance plugin;
    MemoryStream refusing;
    refusing.failWrites = true;
    // A write failure gives kResultFalse, while a missing stream gives kInvalidArgument.
    EXPECT_EQ(plugin.c().getState(plugin.component, &refusing), kResultFalse);
    EXPECT_EQ(plugin.c().getState(plugin.component, nullptr), kInvalidArgument);
    // The controller has no state of its own: nothing written, nothing read.
    MemoryStream controllerState;
    EXPECT_EQ(plugin.e().getState(plugin.controller, &controllerState), kResultOk);
    EXPECT_TRUE(controllerState.bytes.empty());
    EXPECT_EQ(plugin.e().setState(plugin.controller, &controllerState), kResultOk);
}

}  // namespace
}  // namespace vexobit::test::vst3
