// Renders a whole sound through the core, each channel through its own
// signal path, in blocks of the same size a host would use. Long sounds go
// chunk by chunk with a turn of the event loop in between, so the page stays
// responsive and shows progress; the result is handed out chunk by chunk,
// so only one chunk of output is held at a time.

export const offlineBlockFrames = 512;
const chunkFrames = 1 << 16;
const busyMilliseconds = 30;

// source: { channels: Float32Array[], sampleRate, length }.
// onChunk(outputs: Float32Array[], startFrame) receives each rendered chunk;
// its arrays are reused, so copy what you keep. afterChunk(fractionDone) is
// called after each chunk; when it answers a promise, the render waits for
// it. shouldStop() is asked after each chunk. Answers { frames, stopped }.
export async function renderOffline(core, source, parameters, options = {}) {
  const {
    blockFrames = offlineBlockFrames,
    frames = source.length,
    onChunk = () => {},
    onProgress = () => {},
    afterChunk = () => {},
    shouldStop = () => false,
  } = options;
  if (!(blockFrames >= 1 && blockFrames <= core.maxBlockFrames)) {
    throw new RangeError(`block size ${blockFrames} is outside 1..${core.maxBlockFrames}`);
  }
  const channels = source.channels.map(() => core.createChannel(parameters));
  const outputs = source.channels.map(() => new Float32Array(Math.min(chunkFrames, frames)));
  try {
    let sliceStart = performance.now();
    for (let start = 0; start < frames; start += chunkFrames) {
      const end = Math.min(start + chunkFrames, frames);
      channels.forEach((channel, c) => renderSpan(channel, source.channels[c], outputs[c], start, end, blockFrames, source.sampleRate));
      onChunk(end - start === outputs[0].length ? outputs : outputs.map((o) => o.subarray(0, end - start)), start);
      onProgress(end / frames);
      const held = afterChunk(end / frames);
      if (held) await held;
      if (performance.now() - sliceStart > busyMilliseconds) {
        await nextTurn();
        sliceStart = performance.now();
      }
      if (shouldStop()) return { frames: end, stopped: true };
    }
    return { frames, stopped: false };
  } finally {
    for (const channel of channels) channel.destroy();
  }
}

function renderSpan(channel, input, output, start, end, blockFrames, sampleRate) {
  for (let at = start; at < end; at += blockFrames) {
    const n = Math.min(blockFrames, end - at);
    channel.input.set(input.subarray(at, at + n));
    channel.process(n, sampleRate);
    output.set(channel.output.subarray(0, n), at - start);
  }
}

// A macrotask without setTimeout's clamping.
export function nextTurn() {
  return new Promise((resolve) => {
    const { port1, port2 } = new MessageChannel();
    port1.onmessage = () => {
      port1.close();
      resolve();
    };
    port2.postMessage(null);
  });
}
