// Test-only: where the page's tests hold work in the middle, so that they act
// while it runs whatever the machine's speed. Nothing on a user's page sets
// these; left as they are, the page behaves exactly as without them.
export const testHooks = {
  // Called after each chunk of a download's render with the fraction done;
  // a promise it answers holds the render there until it settles.
  afterDownloadChunk: null,
  // True: playback loops, so it lasts until Stop whatever the sound's length.
  loopPlayback: false,
};
