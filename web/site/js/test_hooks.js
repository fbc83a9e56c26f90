// Test-only: where the page's tests hold work in the middle, so that they act
// while it runs whatever the machine's speed. Nothing on a user's page sets
// these; left as they are, the page behaves exactly as without them.
export const testHooks = {
  // Called after each chunk of a download's render with the fraction done;
  // a promise it answers holds the render there until it settles.
  afterDownloadChunk: null,
  // True: playback loops, so it lasts until Stop whatever the sound's length.
  loopPlayback: false,
  // Called with the AudioContext as the worklet's module starts loading
  // into it; a promise it answers keeps the loading from counting as done
  // until it settles (a rejected one fails it).
  holdWorkletLoad: null,
  // Called with the File before a chosen or dropped file is decoded; a
  // promise it answers holds the decoding there until it settles.
  beforeDecode: null,
};
