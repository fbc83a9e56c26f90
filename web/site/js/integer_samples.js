// The samples of an 8- or 16-bit integer file as the file means them and as
// libsndfile (and with it vexobit-render) reads them: each integer divided
// by 2^(b-1). Browsers differ: Chromium divides negative ones by 2^(b-1) but
// positive ones by 2^(b-1) - 1 (in float arithmetic), and takes 8-bit FLAC
// as 16-bit samples; others divide both by 2^(b-1). Each way a decoder may
// have read the file is tried on every sample, and the first that gives
// back every decoded value exactly from an integer is undone; when none
// does, the samples stay as decoded.

// channels: Float32Array[] as decoded, changed in place; bits: 8 or 16.
export function restoreIntegerSamples(channels, bits) {
  const full = 2 ** (bits - 1);
  const readings = [
    { divisor: full, per: 1 },
    { divisor: full - 1, per: 1 },
    { divisor: 32767, per: 32768 / full },
  ];
  const reading = readings.find((r) => channels.every((samples) => readsAs(samples, full, r)));
  if (!reading || reading.divisor === full) return;
  for (const samples of channels) {
    for (let i = 0; i < samples.length; ++i) {
      if (samples[i] > 0) samples[i] = Math.round(samples[i] * reading.divisor) / reading.per / full;
    }
  }
}

// Whether every sample is what a decoder makes of some integer when it
// divides positive ones by `divisor`, its integers being the file's times
// `per`, and negative ones by a power of two.
function readsAs(samples, full, { divisor, per }) {
  const step = Math.fround(1 / divisor);
  const highest = (full - 1) * per;
  for (let i = 0; i < samples.length; ++i) {
    const v = samples[i];
    if (v > 0) {
      const code = Math.round(v * divisor);
      if (code > highest || code % per !== 0 || Math.fround(code * step) !== v) return false;
    } else if (!(v * full >= -full && Number.isInteger(v * full))) {
      return false;
    }
  }
  return true;
}
