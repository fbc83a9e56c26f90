// A chosen or dropped file turned into samples the core can take, or an
// InputError whose message the page shows as it is.
import { restoreIntegerSamples } from './integer_samples.js';
import { readHeader } from './sample_rate_sniffer.js';

export class InputError extends Error {}

// Rates an OfflineAudioContext accepts in every current browser.
const minSampleRate = 3000;
const maxSampleRate = 768000;
// Used when the header does not say; the browser resamples to it.
const fallbackSampleRate = 48000;
// Decoded samples are 32-bit floats held in memory: past this the page
// refuses rather than letting the browser fail somewhere in the middle.
const maxDecodedBytes = 2 ** 31;
// Chromium reads a file of 2 000 000 000 bytes into memory but none of
// 2^31 - 1 bytes or more, and then blames "permission problems"; the page
// turns larger files down itself and says why.
const maxFileBytes = 2e9;

// Answers { channels: Float32Array[], sampleRate, length, note }.
export async function decodeAudioFile(file) {
  if (file.size === 0) throw new InputError(`"${file.name}" is empty (0 bytes).`);
  if (file.size > maxFileBytes) {
    throw new InputError(`"${file.name}" is too large for this page (${formatBytes(file.size)}); it takes files of up to ${formatBytes(maxFileBytes)}.`);
  }
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (error) {
    // The browser's text for this speaks of permissions whatever the cause.
    if (error.name === 'NotReadableError') {
      throw new InputError(`"${file.name}" could not be read: it has changed or moved since it was chosen, or the browser has no memory for it.`);
    }
    throw new InputError(`"${file.name}" could not be read: ${error.message}`);
  }
  const header = readHeader(new Uint8Array(bytes, 0, Math.min(bytes.byteLength, 1 << 16)));
  const declared = header?.sampleRate ?? null;
  if (header?.audioBytes === 0) throw new InputError(`"${file.name}" holds no audio (0 samples).`);
  if (declared !== null && (declared < minSampleRate || declared > maxSampleRate)) {
    throw new InputError(`"${file.name}" is at ${declared} Hz; browsers decode ${minSampleRate} to ${maxSampleRate} Hz only.`);
  }
  const sampleRate = declared ?? fallbackSampleRate;
  let buffer;
  try {
    buffer = await new OfflineAudioContext(1, 1, sampleRate).decodeAudioData(bytes);
  } catch (error) {
    if (error instanceof RangeError) {
      throw new InputError(`"${file.name}" is too long to decode in this browser's memory (${error.message}).`);
    }
    if (header) {
      throw new InputError(`"${file.name}" looks like ${header.format} at ${declared} Hz, but this browser could not decode it: it may be damaged, cut short, or in an encoding the browser does not play.`);
    }
    throw new InputError(`"${file.name}" could not be decoded: it is not audio, or in a format this browser does not play.`);
  }
  if (buffer.length === 0) throw new InputError(`"${file.name}" holds no audio (0 samples).`);
  if (buffer.length * buffer.numberOfChannels * 4 > maxDecodedBytes) {
    throw new InputError(`"${file.name}" is too long for the page (${formatDuration(buffer.duration)} in ${buffer.numberOfChannels} channels).`);
  }
  const channels = [];
  for (let c = 0; c < buffer.numberOfChannels; ++c) channels.push(buffer.getChannelData(c));
  if (header?.integerBits === 8 || header?.integerBits === 16) restoreIntegerSamples(channels, header.integerBits);
  const note = declared === null ? `the file does not state its sample rate; decoded at ${sampleRate} Hz` : '';
  return { channels, sampleRate, length: buffer.length, note };
}

function formatBytes(bytes) {
  return bytes >= 1e9 ? `${(bytes / 1e9).toFixed(2).replace(/\.?0+$/, '')} GB` : `${Math.round(bytes / 1e6)} MB`;
}

export function formatDuration(seconds) {
  const minutes = Math.floor(seconds / 60);
  const rest = seconds - minutes * 60;
  return minutes > 0 ? `${minutes} min ${rest.toFixed(1)} s` : `${rest.toFixed(2)} s`;
}
