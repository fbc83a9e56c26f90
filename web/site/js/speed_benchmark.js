// How fast the wasm core runs in this browser: one channel through the demo
// phrase again and again in blocks of 512, through the same calls the
// offline render makes. The best of many short runs counts, so other work on
// the machine weighs less; between runs the page gets a turn.
const blockFrames = 512;

// Answers { multiple, sampleRate }: seconds of audio per second of work.
export async function measureSpeed(core, parameters, seconds = 1) {
  const demo = core.demoPhrase();
  const samples = demo.channels[0];
  const channel = core.createChannel(parameters);
  let best = 0;
  try {
    const until = performance.now() + seconds * 1000;
    while (performance.now() < until) {
      const started = performance.now();
      for (let at = 0; at < samples.length; at += blockFrames) {
        const n = Math.min(blockFrames, samples.length - at);
        channel.input.set(samples.subarray(at, at + n));
        channel.process(n, demo.sampleRate);
      }
      const elapsed = (performance.now() - started) / 1000;
      if (elapsed > 0) best = Math.max(best, samples.length / demo.sampleRate / elapsed);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  } finally {
    channel.destroy();
  }
  return { multiple: best, sampleRate: demo.sampleRate };
}
