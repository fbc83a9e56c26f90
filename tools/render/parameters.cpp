/*
 * Turns -p NAME=VALUE options into plug-in parameter indices and normalized values from 0 to 1.
 * parseAssignment splits the text and keeps either a plain value or display text;
 * resolveAssignments finds the parameter by case-insensitive name, else by index, and sends
 * display text to valueForDisplay. That function sets the live parameter to many values, reads
 * back what the plug-in shows and searches for a value whose display matches the text; it sets the
 * parameter back to its earlier value before it returns or raises its own errors.
 */
#include "tools/render/parameters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <vector>

#include "tools/render/failure.h"
#include "tools/render/plugin_host.h"

namespace render {

namespace {

std::string trimmed(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), blank);
    // Bounding the reverse search at `first` keeps last at or after first, so an all-blank text
    // yields an empty string instead of an inverted range.
    auto last = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(first), blank).base();
    return {first, last};
}

std::string folded(const std::string& text) {
    std::string out = trimmed(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A decimal integer with nothing else around it.
std::optional<long> parseIndex(const std::string& text) {
    // Surrounding blanks are trimmed; a leading '+', trailing text or a value out of range for
    // long gives nullopt, while "-1" parses and is rejected by the caller's range check.
    const std::string digits = trimmed(text);
    long index = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, index);
    if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
    return index;
}

std::string listHint(const PluginInstance& plugin) {
    return plugin.numParams() > 0 ? "; see --list-params for this plug-in's " + std::to_string(plugin.numParams()) +
                                        " parameters"
                                  : "; this plug-in has no parameters";
}

// The scan reads the display at 1025 points, k/1024 for k from 0 to 1024.
constexpr int kScanSteps = 1024;
// More distinct displays than this are a continuous range, not a list.
constexpr std::size_t kMaxListedChoices = 40;

// The last number in a display text and half a step of its last digit, the
// precision the display shows: "NTSC $7 - 8363.42" reads 8363.42 +- 0.005.
struct ShownNumber {
    bool found = false;
    double value = 0.0;
    double tolerance = 0.0;
};

// Every number token overwrites the previous one, so the last number in the text wins; a token is
// a run of digits and dots after an optional sign.
ShownNumber lastNumber(const std::string& text) {
    ShownNumber shown;
    const auto digit = [&](std::size_t i) {
        return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
    };
    for (std::size_t i = 0; i < text.size();) {
        const bool sign = text[i] == '-' || text[i] == '+';
        const bool starts = digit(i) || (sign && (digit(i + 1) || (text[i + 1] == '.' && digit(i + 2)))) ||
                            (text[i] == '.' && digit(i + 1));
        if (!starts) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && (digit(end) || text[end] == '.')) ++end;
        const std::string token = text.substr(i, end - i);
        const auto point = token.find('.');
        const int decimals = point == std::string::npos ? 0 : static_cast<int>(token.size() - point - 1);
        // "-6.0 dB" gives -6 with tolerance 0.05; "12 Hz" gives 12 with tolerance 0.5.
        shown = {true, std::strtod(token.c_str(), nullptr), 0.5 * std::pow(10.0, -decimals)};
        i = end;
    }
    return shown;
}

// Minus infinity, as a gain of 0 shows in decibels, has several spellings:
// "-inf", "-infinity", "-oo" and a minus before the infinity sign all become
// "-oo" here, followed by whatever unit came with them.
std::string infinitySpelledOneWay(const std::string& text) {
    // "-infinity" is tried before "-inf" so the longer spelling is replaced whole; a spelling must
    // end the text or be followed by a space, so "-info" stays as it is.
    for (const char* spelling : {"-infinity", "-inf", "-\u221e", "\u2212\u221e"}) {
        const std::size_t length = std::char_traits<char>::length(spelling);
        if (text.compare(0, length, spelling) == 0 && (text.size() == length || text[length] == ' '))
            return "-oo" + text.substr(length);
    }
    return text;
}

// What the user wrote for a parameter, and whether a display shows it.
class DisplayMatcher {
public:
    // With label "dB", "-6 dB" folds to "-6 db": the number -6 is followed only by the unit, so it
    // counts as a number. "-inf" has already become "-oo", which from_chars rejects, so minus
    // infinity is always matched as text.
    DisplayMatcher(const std::string& text, const std::string& label)
        : wanted(infinitySpelledOneWay(folded(text))), unit(folded(label)) {
        double value = 0.0;
        const char* end = wanted.data() + wanted.size();
        const auto [stop, error] = std::from_chars(wanted.data(), end, value);
        const std::string rest = trimmed(std::string(stop, end));
        isNumber = error == std::errc() && std::isfinite(value) && (rest.empty() || rest == unit);
        number = value;
    }

    // Three tests in turn: the same text, or the display plus the unit; the wanted text as a
    // prefix followed by a space or hyphen ("saw" matches "saw - bright"); then, for a number, the
    // display's last number within its shown precision (-6 matches "-6.0 db").
    bool matches(const std::string& display) const {
        const std::string shown = infinitySpelledOneWay(folded(display));
        if (shown.empty()) return false;
        if (shown == wanted || shown + " " + unit == wanted) return true;
        if (shown.size() > wanted.size() && shown.compare(0, wanted.size(), wanted) == 0 &&
            (shown[wanted.size()] == ' ' || shown[wanted.size()] == '-'))
            return true;
        if (!isNumber) return false;
        const ShownNumber value = lastNumber(shown);
        return value.found && std::abs(value.value - number) <= value.tolerance;
    }

    // How far a display's number is from the one wanted, for choosing among several.
    double distance(const std::string& display) const {
        const ShownNumber value = lastNumber(display);
        // Non-numeric text gives every display distance 0, so min_element keeps the first matching
        // display.
        return isNumber && value.found ? std::abs(value.value - number) : 0.0;
    }

    bool isNumber = false;
    double number = 0.0;
    std::string wanted;
    std::string unit;
};

}  // namespace

float valueForDisplay(PluginInstance& plugin, VstInt32 index, const std::string& text) {
    // Saved first so every exit can put the parameter back.
    const float original = plugin.getParameter(index);
    const std::string label = trimmed(plugin.parameterLabel(index));
    const std::string name = plugin.parameterName(index);
    const DisplayMatcher matcher(text, label);
    const auto display = [&](double value) {
        plugin.setParameter(index, static_cast<float>(value));
        return trimmed(plugin.parameterDisplay(index));
    };
    const auto answer = [&](double value) {
        plugin.setParameter(index, original);
        return static_cast<float>(value);
    };

    // Gains shown in decibels are mostly the linear value's: try it first.
    if (matcher.isNumber && matcher.unit == "db") {
        // -6 dB gives 10^(-0.3), about 0.501; positive decibels give more than 1 and skip this
        // shortcut.
        const double linear = std::pow(10.0, matcher.number / 20.0);
        if (linear >= 0.0 && linear <= 1.0 && matcher.matches(display(linear))) return answer(linear);
    }

    std::vector<std::string> shown(kScanSteps + 1);
    const auto at = [](std::size_t k) { return static_cast<double>(k) / kScanSteps; };
    for (std::size_t k = 0; k < shown.size(); ++k) shown[k] = display(at(k));
    // Empty displays are dropped and repeats removed, leaving each display once in the order of
    // its first value.
    std::vector<std::string> choices;  // distinct displays in order of value
    for (const auto& one : shown)
        if (!one.empty() && std::find(choices.begin(), choices.end(), one) == choices.end()) choices.push_back(one);

    // Of the displays that match, the closest in number, else the only one.
    std::vector<std::string> matching;
    for (const auto& choice : choices)
        if (matcher.matches(choice)) matching.push_back(choice);
    std::string chosen;
    if (!matching.empty()) {
        chosen = *std::min_element(matching.begin(), matching.end(), [&](const auto& a, const auto& b) {
            return matcher.distance(a) < matcher.distance(b);
        });
        // A display equal to the whole text suppresses the ambiguity error; numbers are never
        // ambiguous, as the closest wins.
        const bool exact = std::any_of(matching.begin(), matching.end(), [&](const auto& m) {
            const std::string shown = infinitySpelledOneWay(folded(m));
            return shown == matcher.wanted || shown + " " + matcher.unit == matcher.wanted;
        });
        // "saw" matching both "saw 1" and "saw 2", with neither exact, is refused with both
        // listed.
        if (!matcher.isNumber && !exact && matching.size() > 1) {
            std::string list;
            for (const auto& m : matching) list += (list.empty() ? "" : ", ") + m;
            plugin.setParameter(index, original);
            throw usageError("-p " + name + "=" + text + ": several settings begin so (" + list +
                             "); give more of one");
        }
    }

    // Neighbouring scan points whose numbers lie on either side of the wanted one (product at most
    // 0) are bisected up to 60 times; the first midpoint whose display matches is returned, and a
    // midpoint showing no number abandons that interval.
    if (chosen.empty() && matcher.isNumber) {
        // A continuous display may show the number between two scanned
        // values: narrow down where it crosses.
        for (int k = 0; k < kScanSteps && chosen.empty(); ++k) {
            const ShownNumber a = lastNumber(shown[static_cast<std::size_t>(k)]);
            const ShownNumber b = lastNumber(shown[static_cast<std::size_t>(k) + 1]);
            if (!a.found || !b.found || (a.value - matcher.number) * (b.value - matcher.number) > 0.0) continue;
            double low = static_cast<double>(k) / kScanSteps;
            double high = static_cast<double>(k + 1) / kScanSteps;
            const bool rising = b.value >= a.value;
            for (int step = 0; step < 60; ++step) {
                const double middle = 0.5 * (low + high);
                const std::string here = display(middle);
                if (matcher.matches(here)) return answer(middle);
                const ShownNumber value = lastNumber(here);
                if (!value.found) break;
                if ((value.value < matcher.number) == rising) low = middle;
                else high = middle;
            }
        }
    }

    // The hint lists every distinct display when there are at most 40, otherwise only those at 0
    // and 1, or asks for a number when the plug-in shows nothing.
    if (chosen.empty()) {
        plugin.setParameter(index, original);
        const std::string unit = label.empty() ? "" : " " + label;
        std::string hint;
        if (choices.empty()) {
            hint = "the plug-in shows no text for it; give a value from 0 to 1";
        } else if (choices.size() <= kMaxListedChoices) {
            for (const auto& choice : choices) hint += (hint.empty() ? "" : ", ") + choice;
            hint = "the settings are " + hint + unit;
        } else {
            hint = "it shows " + shown.front() + unit + " at 0 to " + shown.back() + unit + " at 1";
        }
        throw usageError("-p " + name + "=" + text + ": \"" + text + "\" is not a number from 0 to 1 nor what " +
                         name + " shows; " + hint);
    }

    // The middle of the values that show it: first and last scanned, then
    // each edge narrowed down between two scanned values.
    std::size_t first = 0;
    while (shown[first] != chosen) ++first;
    // chosen came from the scan, so the loop above finds it; only the first contiguous run of it
    // counts, not later repeats.
    std::size_t last = first;
    while (last + 1 < shown.size() && shown[last + 1] == chosen) ++last;
    // Shown at an end alone (a gain's -oo at 0): that end itself.
    if (first == last && (first == 0 || last + 1 == shown.size())) return answer(first == 0 ? 0.0 : 1.0);
    // Bisects 40 times between a value that shows chosen and a neighbour that does not, returning
    // the last value still showing it.
    const auto edge = [&](double inside, double outside) {
        for (int step = 0; step < 40; ++step) {
            const double middle = 0.5 * (inside + outside);
            (display(middle) == chosen ? inside : outside) = middle;
        }
        return inside;
    };
    const double low = first == 0 ? 0.0 : edge(at(first), at(first - 1));
    const double high = last + 1 == shown.size() ? 1.0 : edge(at(last), at(last + 1));
    // A display seen at k = 10 to 12 narrows its edges between 9/1024 and 10/1024 and between
    // 12/1024 and 13/1024, then answers their midpoint, about 11/1024.
    return answer(0.5 * (low + high));
}

ParameterAssignment parseAssignment(const std::string& text) {
    // rfind lets a name contain '=': "a=b=0.5" is name "a=b", value "0.5".
    const auto equals = text.rfind('=');
    if (equals == std::string::npos || trimmed(text.substr(0, equals)).empty())
        throw usageError("-p " + text + ": write it as NAME=VALUE, such as -p \"Sample rate=0.5\"");
    ParameterAssignment assignment;
    assignment.name = trimmed(text.substr(0, equals));
    const std::string number = trimmed(text.substr(equals + 1));
    double value = 0.0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    // Minus infinity is no value from 0 to 1 but what a gain of 0 shows in
    // decibels: looked up among the displays below.
    const bool minusInfinity = error == std::errc() && std::isinf(value) && value < 0.0;
    // "inf", "nan" and out-of-range numbers such as "1e400" parse to the end and are refused here;
    // "-inf" goes on as display text.
    if (number.empty() || (stop == end && !minusInfinity && (error != std::errc() || !std::isfinite(value))))
        throw usageError("-p " + text + ": \"" + number + "\" is not a number; give a value from 0 to 1");
    // Text that stops early or does not parse, such as "-6 dB" or "Saw", is kept for matching
    // against displays.
    if (error != std::errc() || stop != end || minusInfinity) {
        // Not a plain number: what the plug-in shows, matched later.
        assignment.text = number;
        return assignment;
    }
    // "1.5" is refused; only 0 to 1 inclusive passes.
    if (value < 0.0 || value > 1.0)
        throw usageError("-p " + text + ": " + number +
                         " is outside 0..1; parameter values are normalized, give 0 to 1, or a value the plug-in "
                         "shows with its unit, such as \"-6 dB\"");
    assignment.value = static_cast<float>(value);
    return assignment;
}

// Answers the first case-insensitive name match or -1, without checking for duplicates.
VstInt32 findParameter(PluginInstance& plugin, const std::string& name) {
    const std::string wanted = folded(name);
    for (VstInt32 i = 0; i < plugin.numParams(); ++i)
        if (folded(plugin.parameterName(i)) == wanted) return i;
    return -1;
}

std::vector<ParameterSetting> resolveAssignments(const std::vector<ParameterAssignment>& assignments,
                                                 PluginInstance& plugin) {
    std::vector<ParameterSetting> settings;
    for (const auto& assignment : assignments) {
        const std::string wanted = folded(assignment.name);
        VstInt32 found = -1;
        // Names are tried before indices, so a parameter literally named "3" wins over index 3,
        // and two parameters of one name are refused.
        for (VstInt32 i = 0; i < plugin.numParams(); ++i) {
            if (folded(plugin.parameterName(i)) != wanted) continue;
            if (found >= 0)
                throw usageError("-p " + assignment.name + ": the plug-in has several parameters of that name; give the index instead" +
                                 listHint(plugin));
            found = i;
        }
        if (found < 0) {
            const std::optional<long> index = parseIndex(assignment.name);
            if (!index)
                throw usageError("-p " + assignment.name + ": the plug-in has no parameter of that name" +
                                 listHint(plugin));
            if (*index < 0 || *index >= plugin.numParams())
                throw usageError("-p " + assignment.name + ": no parameter has that index" + listHint(plugin));
            found = static_cast<VstInt32>(*index);
        }
        // Settings keep assignment order; display text is looked up now, which sets the parameter
        // on the live plug-in while searching.
        settings.push_back(
            {found, assignment.text.empty() ? assignment.value : valueForDisplay(plugin, found, assignment.text)});
    }
    return settings;
}

}  // namespace render
