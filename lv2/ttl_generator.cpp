// Writes the bundle's manifest.ttl and vexobit.ttl from the port tables, the
// rate table and the rate texts, so what a host reads cannot drift from what
// the plug-ins do.
//
//   vexobit_lv2_ttl BUNDLE-FOLDER BINARY-FILE-NAME
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "effect/core/rate_text.h"
#include "lv2/controls.h"
#include "lv2/plugins.h"

namespace vexobit::lv2 {
namespace {

// An odd minor or micro version marks a development build to LV2 hosts.
constexpr int kMinorVersion = 2;
// With both the minor and the micro version even (2 and 0), hosts see these plug-ins as a release
// build.
constexpr int kMicroVersion = 0;
constexpr char kMaintainer[] = "Dorvi";
// This is the subject of the doap:Project node and also each plug-in's lv2:project object, so one
// constant keeps the two in step.
constexpr char kProjectUri[] = "urn:vexobit:lv2";
// The manifest's rdfs:seeAlso and the file main() writes both use this name, so the two always
// agree.
constexpr char kTtlFile[] = "vexobit.ttl";

// These prefixes are for vexobit.ttl only; manifestTtl declares its own lv2 and rdfs prefixes.
constexpr char kPrefixes[] =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n";

// A Turtle string literal.
std::string quoted(const char* text) {
    // A backslash goes before each double quote and each backslash; all other characters are
    // copied unchanged, so a"b becomes "a\"b".
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') out += '\\';
        out += *c;
    }
    return out + "\"";
}

// A Turtle decimal literal that reads back as exactly `value`.
std::string decimal(float value) {
    char text[32];
    // Nine significant digits are enough for any float to read back to the same value; 0.1f, for
    // example, prints as 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string out = text;
    // Whole numbers print without a point, and Turtle reads 1 as an integer; the ".0" makes it the
    // decimal 1.0. Text with an exponent, such as 1e+10, is already a double literal and is left
    // as it is.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// The group nodes, each port's pg:group and pg:mainInput/pg:mainOutput all build the URI here, so
// they always name the same node.
std::string groupUri(const PluginSpec& plugin, bool input) { return std::string(plugin.uri) + (input ? "#in" : "#out"); }

// Only the first audio port is checked, so the plugin needs at least one audio port.
bool isStereo(const PluginSpec& plugin) { return plugin.audio.front().channel != Channel::kMono; }

void writeControl(std::ostream& out, int index) {
    // A control port's LV2 index is its position in kControls, so the controls take ports 0 up to
    // kNumParameters-1.
    const ControlSpec& c = kControls[static_cast<std::size_t>(index)];
    out << "        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(c.symbol) << " ;\n"
        << "        lv2:name " << quoted(c.name) << " ;\n";
    // The scale points come from the rate table, one for each entry from 0 to kRateCount-1, and
    // not from c.minimum/c.maximum. The integer casts truncate the float bounds.
    if (c.enumeration) {
        out << "        lv2:default " << static_cast<int>(c.defaultValue) << " ;\n"
            << "        lv2:minimum " << static_cast<int>(c.minimum) << " ;\n"
            << "        lv2:maximum " << static_cast<int>(c.maximum) << " ;\n"
            << "        lv2:portProperty lv2:integer, lv2:enumeration ;\n"
            << "        lv2:scalePoint";
        for (int entry = 0; entry < kRateCount; ++entry) {
            // The first point starts on a new line and each later one is preceded by " ,", so
            // three rates give [..] ,\n [..] ,\n [..].
            out << (entry ? " ,\n            [ " : "\n            [ ") << "rdfs:label " << quoted(rateText(entry).data())
                << " ; rdf:value " << entry << " ]";
        }
        out << "\n";
    } else {
        out << "        lv2:default " << decimal(c.defaultValue) << " ;\n"
            << "        lv2:minimum " << decimal(c.minimum) << " ;\n"
            << "        lv2:maximum " << decimal(c.maximum);
        // Each property is written without its trailing " ;", so an optional one starts with "
        // ;\n". The final "\n" leaves the blank node for the caller to close with "]".
        if (c.decibels) {
            out << " ;\n        units:unit units:db ;\n"
                << "        rdfs:comment " << quoted("The lowest value is silence.");
        }
        out << "\n";
    }
}

void writeAudio(std::ostream& out, const PluginSpec& plugin, const AudioPortSpec& port, std::uint32_t index) {
    out << "        a lv2:" << (port.input ? "InputPort" : "OutputPort") << ", lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(port.symbol) << " ;\n"
        << "        lv2:name " << quoted(port.name);
    // Mono ports get no group. Other ports join the input or output group according to port.input,
    // and channel decides left or right.
    if (port.channel != Channel::kMono) {
        out << " ;\n        pg:group <" << groupUri(plugin, port.input) << "> ;\n"
            << "        lv2:designation pg:" << (port.channel == Channel::kLeft ? "left" : "right");
    }
    out << "\n";
}

void writePlugin(std::ostream& out, const PluginSpec& plugin) {
    // Both group nodes are written before the plugin that refers to them, and only for stereo
    // plug-ins.
    if (isStereo(plugin)) {
        for (const bool input : {true, false}) {
            out << "\n<" << groupUri(plugin, input) << ">\n"
                << "    a pg:StereoGroup, pg:" << (input ? "InputGroup" : "OutputGroup") << " ;\n"
                << "    lv2:symbol " << quoted(input ? "in" : "out") << " ;\n"
                << "    rdfs:label " << quoted(input ? "Input" : "Output") << " .\n";
        }
    }
    out << "\n<" << plugin.uri << ">\n"
        << "    a lv2:Plugin, lv2:SimulatorPlugin ;\n"
        << "    doap:name " << quoted(plugin.name) << " ;\n"
        << "    lv2:project <" << kProjectUri << "> ;\n"
        << "    lv2:minorVersion " << kMinorVersion << " ;\n"
        << "    lv2:microVersion " << kMicroVersion << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    rdfs:comment " << quoted(plugin.comment) << " ;\n";
    if (isStereo(plugin)) {
        out << "    pg:mainInput <" << groupUri(plugin, true) << "> ;\n"
            << "    pg:mainOutput <" << groupUri(plugin, false) << "> ;\n";
    }
    // Port blank nodes are separated by "] , [". The last audio port writes "] .", which ends the
    // plugin's statement.
    out << "    lv2:port [\n";
    // Every plugin takes its control count from DeltaModulator::kNumParameters.
    for (int index = 0; index < DeltaModulator::kNumParameters; ++index) {
        writeControl(out, index);
        out << "    ] , [\n";
    }
    for (std::size_t k = 0; k < plugin.audio.size(); ++k) {
        // Audio indices start at kFirstAudioPort and follow the order of plugin.audio.
        writeAudio(out, plugin, plugin.audio[k], kFirstAudioPort + static_cast<std::uint32_t>(k));
        out << (k + 1 < plugin.audio.size() ? "    ] , [\n" : "    ] .\n");
    }
}

std::string pluginsTtl() {
    std::ostringstream out;
    out << kPrefixes << "\n<" << kProjectUri << ">\n"
        << "    a doap:Project ;\n"
        << "    doap:name \"Vexobit\" ;\n"
        << "    doap:maintainer [ foaf:name " << quoted(kMaintainer) << " ] .\n";
    // Plug-ins are written in kPlugins order after the project node.
    for (const PluginSpec& plugin : kPlugins) writePlugin(out, plugin);
    return out.str();
}

// Each plugin gets a short entry that points to the binary named on the command line and to
// kTtlFile for its full description.
std::string manifestTtl(const std::string& binary) {
    std::ostringstream out;
    out << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const PluginSpec& plugin : kPlugins) {
        out << "\n<" << plugin.uri << ">\n"
            << "    a lv2:Plugin ;\n"
            << "    lv2:binary <" << binary << "> ;\n"
            << "    rdfs:seeAlso <" << kTtlFile << "> .\n";
    }
    return out.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    // trunc replaces an existing file instead of appending to it.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing before the check means a failed final flush also leaves the stream in a failed
    // state.
    file.close();
    if (!file) std::cerr << "vexobit_lv2_ttl: cannot write " << path << "\n";
    return static_cast<bool>(file);
}

}  // namespace
}  // namespace vexobit::lv2

// Wrong argument count exits with 2 and a write failure with 1. The && skips vexobit.ttl when the
// manifest could not be written.
int main(int argc, char** argv) {
    using namespace vexobit::lv2;
    if (argc != 3) {
        std::cerr << "usage: vexobit_lv2_ttl BUNDLE-FOLDER BINARY-FILE-NAME\n";
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = writeFile(folder + "/manifest.ttl", manifestTtl(argv[2])) &&
                    writeFile(folder + "/" + kTtlFile, pluginsTtl());
    return ok ? 0 : 1;
}
