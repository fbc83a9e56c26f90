// The sample rate a sound file declares in its header. Browsers decode to the
// rate of the context they decode in, resampling on the way; reading the
// file's own rate first lets the page decode at that rate, so the samples
// reach the core as they are in the file. Answers null when the header is
// not one of these or does not say.

export function sniffSampleRate(bytes) {
  return readHeader(bytes)?.sampleRate ?? null;
}

// { format, sampleRate, integerBits } of a header this knows, or null.
// integerBits: the width of each sample where a WAV or FLAC file holds
// integer PCM, else null. For WAV also audioBytes, the size of the data
// chunk (null before it is found).
export function readHeader(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const wav = wavHeader(view);
  if (wav) return plausible(wav.sampleRate) ? wav : null;
  const flac = flacInfo(view, 0);
  if (flac) return plausible(flac.sampleRate) ? { format: 'FLAC', ...flac } : null;
  for (const [format, read] of [['Ogg', () => oggRate(bytes, view)], ['AIFF', () => aiffRate(view)],
    ['MP3', () => mp3Rate(bytes, view)]]) {
    const sampleRate = read();
    if (sampleRate !== null) return plausible(sampleRate) ? { format, sampleRate, integerBits: null } : null;
  }
  return null;
}

// A garbled header can say anything, an AIFF one even infinity.
function plausible(sampleRate) {
  return Number.isInteger(sampleRate) && sampleRate > 0 && sampleRate < 2 ** 32;
}

function tag(view, at) {
  if (at + 4 > view.byteLength) return '';
  return String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
}

// RIFF/RF64 WAVE: the fmt chunk's rate, little-endian, its sample format,
// and the data size.
function wavHeader(view) {
  if (!['RIFF', 'RF64'].includes(tag(view, 0)) || tag(view, 8) !== 'WAVE') return null;
  let sampleRate = null;
  let integerBits = null;
  for (let at = 12; at + 8 <= view.byteLength; ) {
    const size = view.getUint32(at + 4, true);
    if (tag(view, at) === 'fmt ' && at + 16 <= view.byteLength) {
      sampleRate = view.getUint32(at + 12, true) || null;
      integerBits = wavIntegerBits(view, at + 8, size);
    }
    if (tag(view, at) === 'data') return sampleRate === null ? null : { format: 'WAV', sampleRate, integerBits, audioBytes: size };
    at += 8 + size + (size & 1);
  }
  return sampleRate === null ? null : { format: 'WAV', sampleRate, integerBits, audioBytes: null };
}

// Integer PCM (format 1, or WAVE_FORMAT_EXTENSIBLE whose sub-format is 1):
// the bits each sample takes in the file (a 12-bit sample sits in 16).
function wavIntegerBits(view, at, size) {
  if (size < 16 || at + 16 > view.byteLength) return null;
  let code = view.getUint16(at, true);
  if (code === 0xfffe && size >= 40 && at + 26 <= view.byteLength) code = view.getUint16(at + 24, true);
  const channels = view.getUint16(at + 2, true);
  const blockAlign = view.getUint16(at + 12, true);
  if (code !== 1 || channels === 0 || blockAlign % channels !== 0) return null;
  return (blockAlign / channels) * 8;
}

// FLAC: STREAMINFO, the first metadata block: 20 bits of rate, 3 of
// channels, 5 of bits per sample.
function flacInfo(view, at) {
  if (tag(view, at) !== 'fLaC' || at + 8 + 14 > view.byteLength) return null;
  const base = at + 8 + 10;
  const rate = (view.getUint8(base) << 12) | (view.getUint8(base + 1) << 4) | (view.getUint8(base + 2) >> 4);
  const bits = (((view.getUint8(base + 2) & 1) << 4) | (view.getUint8(base + 3) >> 4)) + 1;
  return rate ? { sampleRate: rate, integerBits: bits } : null;
}

function flacRate(view, at) {
  return flacInfo(view, at)?.sampleRate ?? null;
}

// Ogg: the first packet of the first page says Vorbis (its rate), Opus
// (always decoded at 48 kHz) or FLAC.
function oggRate(bytes, view) {
  if (tag(view, 0) !== 'OggS' || view.byteLength < 28) return null;
  const segments = view.getUint8(26);
  const packet = 27 + segments;
  if (packet + 16 > view.byteLength) return null;
  if (view.getUint8(packet) === 1 && tag(view, packet + 1) === 'vorb') return view.getUint32(packet + 12, true) || null;
  if (tag(view, packet) === 'Opus') return 48000;
  if (view.getUint8(packet) === 0x7f && tag(view, packet + 1) === 'FLAC') return flacRate(view, packet + 9);
  return null;
}

// AIFF / AIFC: the COMM chunk's rate, an 80-bit extended float.
function aiffRate(view) {
  if (tag(view, 0) !== 'FORM' || !['AIFF', 'AIFC'].includes(tag(view, 8))) return null;
  for (let at = 12; at + 8 <= view.byteLength; ) {
    const size = view.getUint32(at + 4, false);
    if (tag(view, at) === 'COMM' && at + 8 + 18 <= view.byteLength) {
      const exponent = (view.getUint16(at + 16, false) & 0x7fff) - 16383;
      const mantissa = view.getUint32(at + 18, false);
      return Math.round(mantissa * 2 ** (exponent - 31)) || null;
    }
    at += 8 + size + (size & 1);
  }
  return null;
}

// MPEG audio (MP3): after any ID3v2 tag, the first frame header.
const mpegRates = { 3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000] };

function mp3Rate(bytes, view) {
  let at = 0;
  if (tag(view, 0).startsWith('ID3') && view.byteLength >= 10) {
    const size = (bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9];
    at = 10 + size;
  }
  const end = Math.min(view.byteLength - 4, at + 4096);
  for (; at < end; ++at) {
    if (bytes[at] !== 0xff || (bytes[at + 1] & 0xe0) !== 0xe0) continue;
    const version = (bytes[at + 1] >> 3) & 3;
    const rateIndex = (bytes[at + 2] >> 2) & 3;
    const layer = (bytes[at + 1] >> 1) & 3;
    if (version === 1 || layer === 0 || rateIndex === 3) continue;
    return mpegRates[version][rateIndex];
  }
  return null;
}
