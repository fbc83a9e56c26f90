#include "tools/render/metadata.h"

namespace render {

Metadata readMetadata(SNDFILE* sound, int channels) {
    Metadata metadata;
    std::vector<int> map(static_cast<std::size_t>(channels));
    if (sf_command(sound, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) ==
        SF_TRUE)
        metadata.channelMap = map;
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const char* text = sf_get_string(sound, type); text && *text) metadata.texts.emplace_back(type, text);
    SF_INSTRUMENT instrument{};
    if (sf_command(sound, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE)
        metadata.instrument = instrument;
    SF_CUES cues{};
    if (sf_command(sound, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE && cues.cue_count > 0) metadata.cues = cues;
    return metadata;
}

namespace {

// libsndfile accepts loop points and cues for any container but writes them
// only into these.
bool holdsLoopsAndCues(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_AIFF;
}

}  // namespace

std::vector<std::string> writeMetadata(SNDFILE* sound, int format, const Metadata& metadata) {
    std::vector<std::string> lost;
    if (!metadata.channelMap.empty())
        sf_command(sound, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(metadata.channelMap.data()),
                   static_cast<int>(metadata.channelMap.size() * sizeof(int)));
    bool textsLost = false;
    for (const auto& [type, text] : metadata.texts)
        if (sf_set_string(sound, type, text.c_str()) != 0) textsLost = true;
    if (textsLost) lost.push_back("text tags");
    if (metadata.instrument) {
        SF_INSTRUMENT instrument = *metadata.instrument;
        if (!holdsLoopsAndCues(format) ||
            sf_command(sound, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) != SF_TRUE)
            lost.push_back("loop points");
    }
    if (metadata.cues) {
        SF_CUES cues = *metadata.cues;
        if (!holdsLoopsAndCues(format) || sf_command(sound, SFC_SET_CUE, &cues, sizeof cues) != SF_TRUE)
            lost.push_back("cue markers");
    }
    return lost;
}

}  // namespace render
