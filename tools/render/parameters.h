// Parameter assignments from the command line (-p NAME=VALUE), checked
// against the names and count the plug-in reports.
#pragma once

#include <string>
#include <vector>

#include "framework/vst_abi.h"

namespace render {

class PluginInstance;

// An assignment as the user wrote it: a plain number is a value from 0 to 1
// (checked already); anything else is a text to find among what the
// plug-in displays for the parameter, such as "-6 dB" or "NTSC $7".
struct ParameterAssignment {
    std::string name;  // a parameter name, or its index in decimal
    float value = 0.0f;
    std::string text;  // non-empty: find the value that shows this
};

// A parameter value to set on every instance before it is switched on.
struct ParameterSetting {
    VstInt32 index = 0;
    float value = 0.0f;
};

// Splits NAME=VALUE at the last '=' and checks VALUE, when it is a plain
// number, is from 0 to 1. Throws a usage Failure otherwise.
ParameterAssignment parseAssignment(const std::string& text);

// Finds each assignment's parameter: by name (the plug-in's own, compared
// without case and surrounding blanks), else by index; and the value of one
// given as text (see valueForDisplay). Throws a usage Failure for an unknown
// name, an ambiguous one, an index out of range or a text no value shows.
// The plug-in's parameters are left as they were.
std::vector<ParameterSetting> resolveAssignments(const std::vector<ParameterAssignment>& assignments,
                                                 PluginInstance& plugin);

// The value from 0 to 1 at which `plugin` displays `text` for parameter
// `index`. The text matches a display exactly or as its beginning ("NTSC $7"
// for "NTSC $7 - 8363.42"), with or without the label; or it is a number with
// an optional unit equal to the label ("-6 dB", "8363.42 Hz") that matches the
// display's last number to the digits shown. Where a range of values shows
// the text, the middle of that range is taken; for a decibel label the linear
// gain 10^(dB/20) is tried first, as it is what most plug-ins display.
// Throws a usage Failure listing the choices, or the range, when none fits.
float valueForDisplay(PluginInstance& plugin, VstInt32 index, const std::string& text);

// The index of the parameter the plug-in calls `name`, or -1.
VstInt32 findParameter(PluginInstance& plugin, const std::string& name);

}  // namespace render
