// A sound as one DPCM sample (.dmc) for the NES: the channel's own bits at a
// tick rate and input gain, made by vexobit.wasm with the encoder and the
// mixing to mono that vexobit-render uses, so the bytes are the command
// line's. Long sounds go chunk by chunk with a turn of the event loop in
// between; a sound too long for one sample is found out after at most one
// sample's worth of it.

import { nextTurn } from './offline_render.js';

const chunkFrames = 1 << 15;

// source: { channels: Float32Array[], sampleRate, length }.
// Answers { bytes: Uint8Array, rateEntry, rateIndex, startLevel, lengthValue,
// endLevel, seconds } for a sound that fits one sample, else { tooLong:
// { rateEntry, maxSeconds, fitting } } with the same chip's slower rate
// entries at which it fits, fastest first.
export async function exportDmc(core, source, { inputGain, rateSetting }) {
  const api = core.api;
  const job = create(api, source, inputGain, rateSetting, true);
  try {
    const fits = await feed(api, job, source);
    const rateEntry = api.vexobit_dmc_rate_entry(job);
    if (!fits) {
      const maxSeconds = api.vexobit_dmc_seconds(api.vexobit_dmc_max_sample_bits(), rateEntry);
      return { tooLong: { rateEntry, maxSeconds, fitting: await slowerRatesThatFit(core, source, inputGain, rateEntry) } };
    }
    const length = api.vexobit_dmc_finish(job);
    const bytes = new Uint8Array(api.memory.buffer, api.vexobit_dmc_bytes(job), length).slice();
    return {
      bytes,
      rateEntry,
      rateIndex: api.vexobit_dmc_register(job, 0x4010),
      startLevel: api.vexobit_dmc_register(job, 0x4011),
      lengthValue: api.vexobit_dmc_register(job, 0x4013),
      endLevel: api.vexobit_dmc_register(job, 0),
      seconds: api.vexobit_dmc_seconds(8 * length, rateEntry),
    };
  } finally {
    api.vexobit_dmc_destroy(job);
  }
}

function create(api, source, inputGain, rateSetting, keepBits) {
  const job = api.vexobit_dmc_create(inputGain, rateSetting, source.sampleRate, keepBits ? 1 : 0);
  if (job === 0) throw new Error('out of memory for the .dmc export');
  return job;
}

// Runs the channel over the whole sound, or until its bits no longer fit one
// sample; answers whether they fit.
async function feed(api, job, source) {
  const channelCount = source.channels.length;
  const blockFrames = Math.floor(api.vexobit_dmc_max_input_samples() / channelCount);
  for (let start = 0; start < source.length; start += chunkFrames) {
    const end = Math.min(start + chunkFrames, source.length);
    for (let at = start; at < end; at += blockFrames) {
      const frames = Math.min(blockFrames, end - at);
      // The view is made again for every block: the export's memory may
      // have moved since the last one.
      const input = new Float32Array(api.memory.buffer, api.vexobit_dmc_input(job), frames * channelCount);
      source.channels.forEach((samples, c) => {
        for (let i = 0; i < frames; ++i) input[i * channelCount + c] = samples[at + i];
      });
      api.vexobit_dmc_process(job, frames, channelCount);
    }
    if (!api.vexobit_dmc_fits(job)) return false;
    await nextTurn();
  }
  return true;
}

async function slowerRatesThatFit(core, source, inputGain, rateEntry) {
  const api = core.api;
  const chipStart = rateEntry - (rateEntry % 16);
  const fitting = [];
  for (let entry = rateEntry - 1; entry >= chipStart; --entry) {
    const job = create(api, source, inputGain, core.rateSettingOf(entry), false);
    try {
      if (await feed(api, job, source)) fitting.push(entry);
    } finally {
      api.vexobit_dmc_destroy(job);
    }
  }
  return fitting;
}
