// Vexobit's parameter names, labels, value displays and program texts, as the
// host asks for them through the dispatcher.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "effect/core/rate_table.h"
#include "effect/text_limits.h"
#include "effect/vexobit.h"

namespace {

constexpr unsigned char kSentinel = 0xA5;
constexpr int kBufferBytes = 64;

// Every one of the 64 bytes starts as the sentinel, so any byte the effect writes shows up as a
// changed byte. That includes a terminator, or a byte past the limit it promises.
struct CanaryBuffer {
    std::array<unsigned char, kBufferBytes> bytes;
    CanaryBuffer() { bytes.fill(kSentinel); }
    char* text() { return reinterpret_cast<char*>(bytes.data()); }
    // Reads up to the first zero byte, so the result is only meaningful once the effect has
    // terminated its text inside the buffer.
    std::string str() const { return std::string(reinterpret_cast<const char*>(bytes.data())); }
    bool untouched() const {
        for (const auto b : bytes)
            if (b != kSentinel) return false;
        return true;
    }
    // True when nothing from byte `from` on was written.
    bool untouchedFrom(std::size_t from) const {
        // When from is at or past the 64-byte size the loop body never runs, and the result is
        // true.
        for (std::size_t i = from; i < bytes.size(); ++i)
            if (bytes[i] != kSentinel) return false;
        return true;
    }
};

class VexobitTexts : public testing::Test {
protected:
    // Through the record's dispatcher entry, as a host calls it.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr) {
        // The record comes from the fixture's own effect, so these calls go through the same
        // function pointers a host would use, not through member calls.
        AEffect* record = effect.getAeffect();
        return record->dispatcher(record, opcode, index, value, ptr, 0.0f);
    }
    void setParameter(VstInt32 index, float value) {
        AEffect* record = effect.getAeffect();
        record->setParameter(record, index, value);
    }
    // The text of one request, checked against the byte limit it promises.
    std::string request(VstInt32 opcode, VstInt32 index, int limitBytes) {
        // Each request gets a fresh buffer, must return 0, and must give a text shorter than
        // limitBytes so its terminator fits within the limit. Every byte from limitBytes on must
        // still hold the sentinel. For example, with a limit of 8, a four-character display passes
        // only if bytes 8 to 63 are unchanged.
        CanaryBuffer buffer;
        EXPECT_EQ(dispatch(opcode, index, 0, buffer.text()), 0);
        const std::string text = buffer.str();
        EXPECT_LT(text.size(), static_cast<std::size_t>(limitBytes)) << text;
        EXPECT_TRUE(buffer.untouchedFrom(static_cast<std::size_t>(limitBytes))) << text;
        return text;
    }

    // A null host callback means the effect is built and asked with no host at all, and each test
    // gets its own fresh instance.
    Vexobit effect{nullptr};
};

TEST_F(VexobitTexts, NamesAndLabelsOfTheThreeParameters) {
    struct Case {
        VstInt32 index;
        const char* name;
        const char* label;
    };
    // Names and labels are each checked against their own byte limit, as well as against their
    // expected text.
    const Case cases[] = {{0, "Input gain", "dB"}, {1, "Sample rate", "Hz"}, {2, "Output gain", "dB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(request(effGetParamName, c.index, vexobit::kParamNameBytes), c.name);
        EXPECT_EQ(request(effGetParamLabel, c.index, vexobit::kParamLabelBytes), c.label);
    }
}

TEST_F(VexobitTexts, DefaultDisplays) {
    // A freshly built effect shows both gains as 0.00 and the rate as the last of the 32 entries
    // listed in RateDisplayForEveryEntry.
    EXPECT_EQ(request(effGetParamDisplay, 0, vexobit::kGainDisplayBytes), "0.00");
    EXPECT_EQ(request(effGetParamDisplay, 1, vexobit::kRateDisplayBytes), "NTSC $F - 33143.90");
    EXPECT_EQ(request(effGetParamDisplay, 2, vexobit::kGainDisplayBytes), "0.00");
}

TEST_F(VexobitTexts, OtherIndicesLeaveTheBufferUntouched) {
    for (const VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
        // Index 3 is the first past the three parameters. The VstInt32 extremes catch bounds
        // checks that go wrong with signed or overflowing arithmetic.
        for (const VstInt32 index : {3, 4, -1, 1000, std::numeric_limits<VstInt32>::min(),
                                     std::numeric_limits<VstInt32>::max()}) {
            SCOPED_TRACE(testing::Message() << "opcode " << opcode << ", index " << index);
            CanaryBuffer buffer;
            EXPECT_EQ(dispatch(opcode, index, 0, buffer.text()), 0);
            // Even a lone terminator would fail this check, so out-of-range requests must write
            // nothing at all.
            EXPECT_TRUE(buffer.untouched());
        }
    }
}

TEST_F(VexobitTexts, NullBuffersAreLeftAlone) {
    for (const VstInt32 opcode :
         {effGetParamName, effGetParamLabel, effGetParamDisplay, effGetProgramName, effSetProgramName}) {
        // Index 3 is out of range for the parameter opcodes. Each call with a null buffer must
        // still return 0.
        for (VstInt32 index = 0; index < 4; ++index) EXPECT_EQ(dispatch(opcode, index, 0, nullptr), 0);
    }
    // A null new name keeps the old one.
    EXPECT_EQ(request(effGetProgramName, 0, Vexobit::kProgramNameBytes), "Default");
}

TEST_F(VexobitTexts, GainDisplaysInDecibels) {
    struct Case {
        float gain;
        const char* expected;
    };
    // Gains are linear and shown in decibels within four characters. For example, 0.5 gives
    // 20·log10(0.5) ≈ -6.02, shown as "-6.0". A gain of 0.25 gives -12.04, shown as "-12.", and
    // 1e-30 gives -600, shown as "-600". Zero and negative gains show "-oo", and NaN shows "NaN".
    const Case cases[] = {{1.0f, "0.00"},  {0.5f, "-6.0"}, {0.25f, "-12."}, {0.1f, "-20."},
                          {2.0f, "6.02"},  {0.0f, "-oo"},  {-1.0f, "-oo"},  {1e-30f, "-600"},
                          {std::nanf(""), "NaN"}};
    // Both gain parameters share one mapping. One instance carries through all cases, so each
    // setParameter must fully replace the previous display.
    for (const VstInt32 index : {0, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "index " << index << ", gain " << c.gain);
            setParameter(index, c.gain);
            EXPECT_EQ(request(effGetParamDisplay, index, vexobit::kGainDisplayBytes), c.expected);
        }
    }
}

TEST_F(VexobitTexts, RateDisplayForEveryEntry) {
    // The table runs in rate-table order, PAL $0 to $F as entries 0 to 15, then NTSC $0 to $F as
    // entries 16 to 31.
    const char* const expected[vexobit::kRateCount] = {
        "PAL $0 - 4177.40",   "PAL $1 - 4696.63",   "PAL $2 - 5261.41",   "PAL $3 - 5579.22",
        "PAL $4 - 6023.94",   "PAL $5 - 7044.94",   "PAL $6 - 7917.18",   "PAL $7 - 8397.01",
        "PAL $8 - 9446.63",   "PAL $9 - 11233.80",  "PAL $A - 12595.50",  "PAL $B - 14089.90",
        "PAL $C - 16965.40",  "PAL $D - 21315.50",  "PAL $E - 25191.00",  "PAL $F - 33252.10",
        "NTSC $0 - 4181.71",  "NTSC $1 - 4709.93",  "NTSC $2 - 5264.04",  "NTSC $3 - 5593.04",
        "NTSC $4 - 6257.95",  "NTSC $5 - 7046.35",  "NTSC $6 - 7919.35",  "NTSC $7 - 8363.42",
        "NTSC $8 - 9419.86",  "NTSC $9 - 11186.10", "NTSC $A - 12604.00", "NTSC $B - 13982.60",
        "NTSC $C - 16884.60", "NTSC $D - 21306.80", "NTSC $E - 24858.00", "NTSC $F - 33143.90",
    };
    for (int entry = 0; entry < vexobit::kRateCount; ++entry) {
        SCOPED_TRACE(entry);
        // The middle of the setting range that selects this entry.
        const float setting = (static_cast<float>(entry) + 0.5f) / 31.999f;
        // The setting is the entry plus 0.5, over 31.999. Entry 0 gives about 0.0156 and entry 31
        // gives about 0.9844, both inside 0 to 1. The ASSERT stops the loop if selectRateEntry
        // disagrees, so a display mismatch is only ever reported for the intended entry.
        ASSERT_EQ(vexobit::selectRateEntry(setting), entry);
        setParameter(1, setting);
        EXPECT_EQ(request(effGetParamDisplay, 1, vexobit::kRateDisplayBytes), expected[entry]);
    }
}

TEST_F(VexobitTexts, RateDisplayAtTheEndsOfTheSettingRange) {
    struct Case {
        float setting;
        const char* expected;
    };
    // Setting 0.5 lands on entry 15, and 0.99 and 1.0 both land on entry 31. Out-of-range settings
    // map to the nearest end: -1 to entry 0 and 2.0 to entry 31. NaN maps to entry 0.
    const Case cases[] = {
        {0.0f, "PAL $0 - 4177.40"},     {0.5f, "PAL $F - 33252.10"},
        {0.99f, "NTSC $F - 33143.90"},  {1.0f, "NTSC $F - 33143.90"},
        // Settings a host should not send still name a real rate.
        {-1.0f, "PAL $0 - 4177.40"},    {2.0f, "NTSC $F - 33143.90"},
        {std::nanf(""), "PAL $0 - 4177.40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        setParameter(1, c.setting);
        EXPECT_EQ(request(effGetParamDisplay, 1, vexobit::kRateDisplayBytes), c.expected);
    }
}

TEST_F(VexobitTexts, ProgramNameStartsAsDefaultAndKeeps31Characters) {
    EXPECT_EQ(request(effGetProgramName, 0, Vexobit::kProgramNameBytes), "Default");

    const std::string forty = "0123456789abcdefghijABCDEFGHIJ!@#$%^&*()";
    // The length is pinned first, so the truncation check below really exercises a name longer
    // than the 31 characters kept.
    ASSERT_EQ(forty.size(), 40u);
    std::string name = forty;
    EXPECT_EQ(dispatch(effSetProgramName, 0, 0, name.data()), 0);
    EXPECT_EQ(name, forty) << "the host's name is only read";
    // The first 31 characters are kept, and with the terminator they fill the program-name limit.
    EXPECT_EQ(request(effGetProgramName, 0, Vexobit::kProgramNameBytes), forty.substr(0, 31));

    // A shorter name replaces the whole of the long one.
    char shorter[] = "Lead";
    // This confirms no tail of the previous 31-character name survives after the terminator that
    // is returned.
    dispatch(effSetProgramName, 0, 0, shorter);
    EXPECT_EQ(request(effGetProgramName, 0, Vexobit::kProgramNameBytes), "Lead");

    // An empty name is stored as it is, not replaced by "Default".
    char empty[] = "";
    dispatch(effSetProgramName, 0, 0, empty);
    EXPECT_EQ(request(effGetProgramName, 0, Vexobit::kProgramNameBytes), "");
}

TEST_F(VexobitTexts, TheOnlyProgramStaysCurrent) {
    EXPECT_EQ(dispatch(effGetProgram), 0);
    // Any program number, including negative ones, returns 0 and leaves both the dispatcher's and
    // getProgram()'s current program at 0.
    for (const VstIntPtr program : {VstIntPtr{0}, VstIntPtr{1}, VstIntPtr{5}, VstIntPtr{-1}, VstIntPtr{-1000}}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(dispatch(effSetProgram, 0, program), 0);
        EXPECT_EQ(dispatch(effGetProgram), 0);
        EXPECT_EQ(effect.getProgram(), 0);
    }
    // Changing programs leaves the name alone.
    EXPECT_EQ(request(effGetProgramName, 0, Vexobit::kProgramNameBytes), "Default");
}

}  // namespace
