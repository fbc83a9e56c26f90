// The parameters as a host's generic controls see them: their description,
// value to text and text to value in the other formats' words, plain values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/vst3/support/render.h"

namespace vexobit::test::vst3 {
namespace {

// Parameter IDs equal their index in getParameterInfo, which the description test checks.
constexpr ParamID kInputGain = 0;
constexpr ParamID kTickRate = 1;
constexpr ParamID kOutputGain = 2;

// Keeps only the low byte of each unit, up to kString128Units or the first zero, so it reads ASCII
// text correctly and nothing else.
std::string narrow(const char16* units) {
    std::string out;
    for (int i = 0; i < kString128Units && units[i] != 0; ++i) out += static_cast<char>(units[i]);
    return out;
}

// One char16 unit per byte, which is right for the ASCII texts these tests type.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class Vst3Parameters : public testing::Test {
protected:
    // The buffer is filled with '#' first, so a result that is left unterminated shows up as
    // trailing '#' characters rather than stale zeros.
    std::string textOf(ParamID id, ParamValue value) {
        String128 text;
        std::fill(std::begin(text), std::end(text), u'#');
        EXPECT_EQ(plugin.e().getParamStringByValue(plugin.controller, id, value, text), kResultOk);
        return narrow(text);
    }
    // The value a text stands for, or NaN when the plug-in refuses it.
    ParamValue valueOf(ParamID id, const std::string& text) {
        // value starts at -1 so that an unwritten result is visible. Any refusal must be
        // kResultFalse, never another error code.
        std::u16string wide = widen(text);
        ParamValue value = -1.0;
        const tresult result = plugin.e().getParamValueByString(plugin.controller, id, wide.data(), &value);
        if (result != kResultOk) {
            EXPECT_EQ(result, kResultFalse);
            return std::numeric_limits<ParamValue>::quiet_NaN();
        }
        return value;
    }
    Instance plugin;
};

TEST_F(Vst3Parameters, ThreeParametersDescribedForTheHost) {
    ASSERT_EQ(plugin.e().getParameterCount(plugin.controller), 3);
    struct Expected {
        const char* title;
        const char* units;
        int32 stepCount;
        ParamValue defaultValue;
        int32 flags;
    };
    // Every parameter defaults to normalized 1.0. Tick rate is a list with 31 steps, that is 32
    // entries numbered 0 to 31.
    const Expected expected[] = {
        {"Input gain", "dB", 0, 1.0, kCanAutomate},
        {"Tick rate", "Hz", 31, 1.0, kCanAutomate | kIsList},
        {"Output gain", "dB", 0, 1.0, kCanAutomate},
    };
    for (int32 index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        ParameterInfo info{};
        ASSERT_EQ(plugin.e().getParameterInfo(plugin.controller, index, &info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(index));
        EXPECT_EQ(narrow(info.title), expected[index].title);
        EXPECT_FALSE(narrow(info.shortTitle).empty());
        EXPECT_EQ(narrow(info.units), expected[index].units);
        EXPECT_EQ(info.stepCount, expected[index].stepCount);
        EXPECT_EQ(info.defaultNormalizedValue, expected[index].defaultValue);
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.flags, expected[index].flags);
        // A fresh controller reports each parameter at its default value.
        EXPECT_EQ(plugin.e().getParamNormalized(plugin.controller, info.id), expected[index].defaultValue);
    }
    ParameterInfo info{};
    EXPECT_EQ(plugin.e().getParameterInfo(plugin.controller, 3, &info), kInvalidArgument);
    EXPECT_EQ(plugin.e().getParameterInfo(plugin.controller, -1, &info), kInvalidArgument);
    EXPECT_EQ(plugin.e().getParameterInfo(plugin.controller, 0, nullptr), kInvalidArgument);
    // The controller offers no editor view.
    EXPECT_EQ(plugin.e().createView(plugin.controller, "editor"), nullptr);
}

TEST_F(Vst3Parameters, ValuesReadAsTheOtherFormatsShowThem) {
    struct Case {
        ParamID id;
        ParamValue value;
        const char* text;
    };
    // The gain texts here are four characters wide. For example, 0.5 is about -6.02 dB and shows
    // "-6.0", while 0.1 is -20 dB and shows "-20.". A tick-rate value picks the entry whose 1/32
    // slice it falls in, so 15/31 is about 0.484 and lands in entry 15.
    const Case cases[] = {
        {kInputGain, 1.0, "0.00"},
        {kInputGain, 0.5, "-6.0"},
        {kInputGain, 0.1, "-20."},
        {kInputGain, 0.0, "-oo"},
        {kOutputGain, 0.25, "-12."},
        {kOutputGain, -3.0, "-oo"},  // clamped into 0..1
        {kOutputGain, 4.0, "0.00"},
        {kTickRate, 0.0, "PAL $0 - 4177.40"},
        {kTickRate, 15.0 / 31, "PAL $F - 33252.10"},
        {kTickRate, 16.0 / 31, "NTSC $0 - 4181.71"},
        {kTickRate, 1.0, "NTSC $F - 33143.90"},
        {kTickRate, 0.5, "NTSC $0 - 4181.71"},  // the slice of entry 16 starts at 16/32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.value);
        EXPECT_EQ(textOf(c.id, c.value), c.text);
    }
    String128 text;
    // An unknown ID, a null buffer and a NaN value are each refused with kInvalidArgument.
    EXPECT_EQ(plugin.e().getParamStringByValue(plugin.controller, 3, 0.5, text), kInvalidArgument);
    EXPECT_EQ(plugin.e().getParamStringByValue(plugin.controller, 0, 0.5, nullptr), kInvalidArgument);
    EXPECT_EQ(plugin.e().getParamStringByValue(plugin.controller, 0, std::numeric_limits<double>::quiet_NaN(), text),
              kInvalidArgument);
}

// For each of the 32 entries, its label must parse back to that entry's exact normalized value. So
// must shortened, lower-case and unit-suffixed forms of the label.
TEST_F(Vst3Parameters, EveryRateLabelReadsBackAsItsEntry) {
    for (int entry = 0; entry < 32; ++entry) {
        const std::string label = textOf(kTickRate, normalizedOfEntry(entry));
        SCOPED_TRACE(label);
        EXPECT_EQ(valueOf(kTickRate, label), normalizedOfEntry(entry));
        // Chip and rate number alone, any case, and with the unit.
        EXPECT_EQ(valueOf(kTickRate, label.substr(0, label.find(" - "))), normalizedOfEntry(entry));
        std::string lower = label;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // For example, "PAL $0 - 4177.40" becomes "pal $0 - 4177.40 Hz".
        EXPECT_EQ(valueOf(kTickRate, lower + " Hz"), normalizedOfEntry(entry));
        // The normalized value maps back to the entry's slice, and plain is
        // the entry.
        EXPECT_EQ(plugin.e().normalizedParamToPlain(plugin.controller, kTickRate, normalizedOfEntry(entry)), entry);
        EXPECT_EQ(plugin.e().plainParamToNormalized(plugin.controller, kTickRate, entry), normalizedOfEntry(entry));
    }
}

TEST_F(Vst3Parameters, GainTextsReadBackAsTheSameText) {
    // Every displayed gain text, read back, shows the same text again (the
    // display cuts its digits, so the value found may differ slightly).
    for (int step = 0; step <= 2000; ++step) {
        // step 0 gives 1.0, which is 0 dB, and step 2000 gives 10^-5, which is -100 dB. Each step
        // is 0.05 dB lower.
        const ParamValue value = std::pow(10.0, -step / 400.0);  // 0 dB down to -100 dB
        const std::string text = textOf(kInputGain, value);
        SCOPED_TRACE(testing::Message() << value << " reads " << text);
        const ParamValue back = valueOf(kInputGain, text);
        ASSERT_FALSE(std::isnan(back));
        // The check compares texts, not values, because a cut display text parses back to a value
        // near the original but not equal to it.
        EXPECT_EQ(textOf(kInputGain, back), text);
    }
}

TEST_F(Vst3Parameters, TypedGainsAndWhatIsRefused) {
    struct Case {
        const char* typed;
        const char* shows;  // null: refused
    };
    // Positive gains such as "+3" or "12 dB" show as 0 dB, "-9000" shows as -oo, and "-89.9" shows
    // as "-89." because the display cuts it to four characters. Empty text, a unit alone, trailing
    // junk, a doubled sign, "nan" and the wrong unit are all refused.
    const Case cases[] = {
        {"-6", "-6.0"},      {"-6.0 dB", "-6.0"}, {"  -6dB ", "-6.0"}, {"-20", "-20."},   {"0", "0.00"},
        {"+3", "0.00"},      {"12 dB", "0.00"},   {"-90", "-90."},     {"-300", "-300"},  {"-9000", "-oo"},
        {"-oo", "-oo"},      {"-INF", "-oo"},     {"-0.5", "-0.5"},    {"-0.0", "-0.0"},  {"-89.9", "-89."},
        {"", nullptr},       {"dB", nullptr},     {"abc", nullptr},    {"-6x", nullptr},  {"--6", nullptr},
        {"nan", nullptr},    {"6 Hz", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const ParamValue value = valueOf(kOutputGain, c.typed);
        if (!c.shows) {
            EXPECT_TRUE(std::isnan(value));
            continue;
        }
        ASSERT_FALSE(std::isnan(value));
        EXPECT_EQ(textOf(kOutputGain, value), c.shows);
    }
    // The two ends parse to exactly 1.0 and 0.0.
    EXPECT_EQ(valueOf(kOutputGain, "0"), 1.0);
    EXPECT_EQ(valueOf(kOutputGain, "-oo"), 0.0);
    // "$G" names no entry, and a rate number without its chip is refused.
    EXPECT_TRUE(std::isnan(valueOf(kTickRate, "PAL $G")));
    EXPECT_TRUE(std::isnan(valueOf(kTickRate, "4177.40")));
}

TEST_F(Vst3Parameters, TextsThatAreNotPlainAsciiOrTooLongAreRefused) {
    ParamValue value = 0.25;
    // A non-ASCII unit and a 200-unit string are both refused with kResultFalse. Neither call
    // writes to value, which keeps its 0.25.
    std::u16string accented = u"-6 d\u00e9";
    EXPECT_EQ(plugin.e().getParamValueByString(plugin.controller, 0, accented.data(), &value), kResultFalse);
    std::u16string endless(200, u'6');
    EXPECT_EQ(plugin.e().getParamValueByString(plugin.controller, 0, endless.data(), &value), kResultFalse);
    EXPECT_EQ(value, 0.25);
    std::u16string fine = u"-6";
    // Unlike the refusals above, an unknown ID, a null string or a null output pointer each give
    // kInvalidArgument.
    EXPECT_EQ(plugin.e().getParamValueByString(plugin.controller, 9, fine.data(), &value), kInvalidArgument);
    EXPECT_EQ(plugin.e().getParamValueByString(plugin.controller, 0, nullptr, &value), kInvalidArgument);
    EXPECT_EQ(plugin.e().getParamValueByString(plugin.controller, 0, fine.data(), nullptr), kInvalidArgument);
}

// For the gain parameters, the plain value equals the normalized value in both directions.
TEST_F(Vst3Parameters, GainPlainValuesAreTheVst24Values) {
    for (ParamValue value : {0.0, 0.125, 0.5, 1.0}) {
        EXPECT_EQ(plugin.e().normalizedParamToPlain(plugin.controller, kInputGain, value), value);
        EXPECT_EQ(plugin.e().plainParamToNormalized(plugin.controller, kOutputGain, value), value);
    }
}

// Values outside 0..1 are clamped: 1.5 becomes 1.0 and -1 becomes 0. A NaN is refused and leaves
// the earlier 1.0 in place. An unknown ID is refused on set and reads back as 0.0.
TEST_F(Vst3Parameters, ControllerValuesAreClampedAndRefuseNan) {
    EXPECT_EQ(plugin.e().setParamNormalized(plugin.controller, kInputGain, 0.3), kResultOk);
    EXPECT_EQ(plugin.e().getParamNormalized(plugin.controller, kInputGain), 0.3);
    EXPECT_EQ(plugin.e().setParamNormalized(plugin.controller, kInputGain, 1.5), kResultOk);
    EXPECT_EQ(plugin.e().getParamNormalized(plugin.controller, kInputGain), 1.0);
    EXPECT_EQ(plugin.e().setParamNormalized(plugin.controller, kTickRate, -1.0), kResultOk);
    EXPECT_EQ(plugin.e().getParamNormalized(plugin.controller, kTickRate), 0.0);
    EXPECT_EQ(plugin.e().setParamNormalized(plugin.controller, kInputGain, std::nan("")), kInvalidArgument);
    EXPECT_EQ(plugin.e().getParamNormalized(plugin.controller, kInputGain), 1.0);
    EXPECT_EQ(plugin.e().setParamNormalized(plugin.controller, 3, 0.5), kInvalidArgument);
    EXPECT_EQ(plugin.e().getParamNormalized(plugin.controller, 3), 0.0);
}

}  // namespace
}  // namespace vexobit::test::vst3
