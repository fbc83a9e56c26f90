// Input against output on a canvas, over any span of frames: min and max
// per pixel column when zoomed out, the samples themselves joined by lines
// when zoomed in far enough to see the counter's staircase.

export function drawWaveform(canvas, input, output, start, frames) {
  const context = canvas.getContext('2d');
  const { width, height } = fitToDisplay(canvas);
  const style = getComputedStyle(canvas);
  context.fillStyle = style.getPropertyValue('--plot-background') || '#111';
  context.fillRect(0, 0, width, height);
  context.strokeStyle = style.getPropertyValue('--plot-grid') || '#333';
  context.beginPath();
  context.moveTo(0, height / 2);
  context.lineTo(width, height / 2);
  context.stroke();
  trace(context, input, start, frames, width, height, style.getPropertyValue('--plot-input') || '#888');
  trace(context, output, start, frames, width, height, style.getPropertyValue('--plot-output') || '#f80');
}

function trace(context, samples, start, frames, width, height, color) {
  const y = (v) => height / 2 - Math.max(-1.05, Math.min(1.05, v)) * (height / 2.2);
  const end = Math.min(samples.length, start + frames);
  context.strokeStyle = color;
  context.fillStyle = color;
  context.lineWidth = Math.max(1, window.devicePixelRatio || 1);
  context.beginPath();
  if (frames <= width) {
    for (let i = start; i < end; ++i) {
      const x = ((i - start) / frames) * width;
      if (i === start) context.moveTo(x, y(samples[i]));
      else context.lineTo(x, y(samples[i]));
    }
    context.stroke();
    return;
  }
  for (let x = 0; x < width; ++x) {
    const from = start + Math.floor((x / width) * frames);
    const to = Math.min(end, start + Math.floor(((x + 1) / width) * frames));
    if (from >= to) break;
    let low = Infinity;
    let high = -Infinity;
    for (let i = from; i < to; ++i) {
      low = Math.min(low, samples[i]);
      high = Math.max(high, samples[i]);
    }
    context.moveTo(x + 0.5, y(high));
    context.lineTo(x + 0.5, y(low) + 1);
  }
  context.stroke();
}

// The canvas's pixel size follows its size on screen.
export function fitToDisplay(canvas) {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== width || canvas.height !== height) Object.assign(canvas, { width, height });
  return { width, height };
}
