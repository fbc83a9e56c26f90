// A spectrogram of the output: short-time spectra (Hann window, 1024-point
// FFT) as columns, 0 Hz at the bottom, -100 dB to 0 dB from dark to bright.
import { fitToDisplay } from './waveform_view.js';

const fftSize = 1024;
const floorDecibels = -110;

export function drawSpectrogram(canvas, samples) {
  const context = canvas.getContext('2d');
  const { width, height } = fitToDisplay(canvas);
  const image = context.createImageData(width, height);
  const window = hann(fftSize);
  const re = new Float64Array(fftSize);
  const im = new Float64Array(fftSize);
  const bins = fftSize / 2;
  const scale = 2 / (fftSize / 2);  // a full-scale sine reads about 0 dB
  for (let x = 0; x < width; ++x) {
    const center = Math.floor(((x + 0.5) / width) * samples.length);
    for (let i = 0; i < fftSize; ++i) {
      const at = center - fftSize / 2 + i;
      re[i] = at >= 0 && at < samples.length ? samples[at] * window[i] : 0;
      im[i] = 0;
    }
    fft(re, im);
    for (let y = 0; y < height; ++y) {
      const bin = Math.min(bins - 1, Math.floor(((height - 1 - y) / height) * bins));
      const magnitude = Math.hypot(re[bin], im[bin]) * scale;
      const level = Math.max(0, Math.min(1, (20 * Math.log10(magnitude + 1e-12) - floorDecibels) / -floorDecibels));
      const pixel = (y * width + x) * 4;
      const [r, g, b] = colorOf(level);
      image.data[pixel] = r;
      image.data[pixel + 1] = g;
      image.data[pixel + 2] = b;
      image.data[pixel + 3] = 255;
    }
  }
  context.putImageData(image, 0, 0);
}

// Dark blue through purple and orange to pale yellow.
const palette = [[8, 8, 20], [40, 20, 90], [140, 30, 110], [230, 90, 40], [255, 200, 80], [255, 250, 210]];

function colorOf(level) {
  const at = level * (palette.length - 1);
  const k = Math.min(palette.length - 2, Math.floor(at));
  const f = at - k;
  return palette[k].map((v, i) => v + (palette[k + 1][i] - v) * f);
}

function hann(n) {
  return Float64Array.from({ length: n }, (_, i) => 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n));
}

// In-place radix-2 FFT.
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const angle = (-2 * Math.PI) / size;
    const wr = Math.cos(angle);
    const wi = Math.sin(angle);
    for (let start = 0; start < n; start += size) {
      let cr = 1;
      let ci = 0;
      for (let k = 0; k < size / 2; ++k) {
        const a = start + k;
        const b = a + size / 2;
        const tr = re[b] * cr - im[b] * ci;
        const ti = re[b] * ci + im[b] * cr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
        [cr, ci] = [cr * wr - ci * wi, cr * wi + ci * wr];
      }
    }
  }
}
