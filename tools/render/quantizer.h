// Float samples to the integers of a PCM output: rounded to the nearest step,
// with triangular (TPDF) dither of one step either way when the output has
// fewer bits than the input, clipped to full scale and the clips counted.
#pragma once

#include <cstdint>
#include <vector>

namespace render {

// Bits per sample of an integer PCM subtype (8, 16, 24, 32), else 0: floats,
// and encodings that do their own conversion (lossy, ADPCM, u-law...).
int pcmBits(int format);

// Bits of resolution of an input file's samples, to decide about dither:
// PCM gives its bits; floats, doubles and every other encoding count as 32,
// more than any integer output below 32 bits.
int inputBits(int format);

class Quantizer {
public:
    // bits: the output's, 8 to 32. dither: add TPDF dither. Each channel's
    // dither comes from its own generator with a fixed seed, so a render is
    // repeatable to the bit.
    Quantizer(int bits, bool dither, int channels);

    // Interleaved frames to integers scaled to 32 bits, the form libsndfile
    // takes for any PCM width (it keeps the top `bits` bits).
    void convert(const float* interleaved, std::int32_t* out, std::int64_t frames);

    // Samples beyond full scale, clipped, so far.
    std::int64_t clipped() const { return clips; }

private:
    int bits;
    bool dither;
    std::vector<std::uint64_t> generators;
    std::int64_t clips = 0;
};

}  // namespace render
