// The page: loads the core, wires the controls to it, and keeps the views,
// the player and the download in step with the controls. While anything is
// in progress body[data-busy] is "true"; body[data-loads] counts the files
// taken in or turned down.
import { decodeAudioFile, formatDuration, InputError } from './audio_input.js';
import { wireDmcDownload } from './dmc_download.js';
import { renderOffline } from './offline_render.js';
import { Player } from './player.js';
import { measureSpeed } from './speed_benchmark.js';
import { drawSpectrogram } from './spectrogram_view.js';
import { testHooks } from './test_hooks.js';
import { Core, compileCore, defaultParameters, Parameter } from './wasm_core.js';
import { drawWaveform } from './waveform_view.js';
import { fitsInWav, WavWriter } from './wav_file.js';

// The views show this much of the start of a sound.
const previewSeconds = 10;
// The narrowest span the waveform zooms to.
const narrowestViewSeconds = 0.002;
const benchmarkSeconds = 1;

const ui = Object.fromEntries(
  ['file', 'demo', 'source-info', 'message', 'input-gain', 'input-gain-text', 'tick-rate', 'output-gain',
    'output-gain-text', 'play', 'listen-dry', 'listen-vexobit', 'waveform', 'zoom', 'position', 'view-span',
    'spectrogram', 'nyquist', 'format', 'download', 'cancel', 'progress', 'benchmark', 'speed']
    .map((id) => [id.replace(/-(.)/g, (_, c) => c.toUpperCase()), document.getElementById(id)]),
);

let core;
let player;
// The loaded sound: { channels, sampleRate, length, name, fileStem }.
let source = null;
// The first channel's first seconds, dry and rendered, for the views.
let preview = null;
let previewGeneration = 0;
let cancelRender = false;
let busyCount = 0;

async function busy(task) {
  document.body.dataset.busy = String(++busyCount > 0);
  try {
    return await task();
  } finally {
    document.body.dataset.busy = String(--busyCount > 0);
  }
}

function showMessage(text, kind = 'info') {
  ui.message.textContent = text;
  ui.message.className = kind;
}

function parameters() {
  return {
    inputGain: Math.fround(Number(ui.inputGain.value)),
    rateSetting: core.rateSettingOf(Number(ui.tickRate.value)),
    outputGain: Math.fround(Number(ui.outputGain.value)),
  };
}

function fillRateList() {
  for (let entry = 0; entry < core.rateCount; ++entry) {
    const setting = core.rateSettingOf(entry);
    if (core.rateEntry(setting) !== entry) throw new Error(`tick-rate setting ${setting} does not select entry ${entry}`);
    ui.tickRate.add(new Option(core.displayText(Parameter.rateSetting, setting), String(entry)));
  }
  ui.tickRate.value = String(core.rateEntry(defaultParameters.rateSetting));
}

function showControlTexts() {
  const p = parameters();
  for (const [range, output, index] of [
    [ui.inputGain, ui.inputGainText, Parameter.inputGain],
    [ui.outputGain, ui.outputGainText, Parameter.outputGain],
  ]) {
    const text = core.displayText(index, index === Parameter.inputGain ? p.inputGain : p.outputGain);
    output.value = text;
    range.setAttribute('aria-valuetext', `${text} dB`);
  }
}

function onControlChange() {
  showControlTexts();
  player.setControls(parameters());
  updatePreview();
}

function loadSource(sound, name, fileStem) {
  source = { ...sound, name, fileStem };
  const channels = sound.channels.length === 1 ? 'mono' : `${sound.channels.length} channels`;
  const note = sound.note ? ` (${sound.note})` : '';
  ui.sourceInfo.textContent = `${name}: ${channels}, ${sound.sampleRate} Hz, ${formatDuration(sound.length / sound.sampleRate)}${note}`;
  ui.nyquist.textContent = `${sound.sampleRate / 2} Hz`;
  ui.zoom.value = '0';
  ui.position.value = '0';
  updatePreview();
}

async function loadFile(file) {
  if (!file) return;
  await player.stop();
  setPlaying(false);
  showMessage(`Decoding "${file.name}"…`);
  await busy(async () => {
    try {
      const sound = await decodeAudioFile(file);
      loadSource(sound, `"${file.name}"`, file.name.replace(/\.[^.]*$/, '') || 'sound');
      showMessage('');
    } catch (error) {
      const text = error instanceof InputError ? error.message : `"${file.name}" could not be opened: ${error.message}`;
      showMessage(`${text} The previous sound is still loaded.`, 'error');
    }
  });
  document.body.dataset.loads = String(Number(document.body.dataset.loads ?? 0) + 1);
}

// Renders the start of the sound's first channel for the views; a newer
// request makes an older one's result be dropped.
function updatePreview() {
  const generation = ++previewGeneration;
  const frames = Math.min(source.length, Math.round(previewSeconds * source.sampleRate));
  const input = source.channels[0].subarray(0, frames);
  const output = new Float32Array(frames);
  busy(async () => {
    await renderOffline(core, { channels: [input], sampleRate: source.sampleRate, length: frames }, parameters(), {
      onChunk: ([chunk], start) => output.set(chunk, start),
      shouldStop: () => generation !== previewGeneration,
    });
    if (generation !== previewGeneration) return;
    preview = { input, output, sampleRate: source.sampleRate };
    drawViews();
  }).catch((error) => showMessage(`The preview failed: ${error.message}`, 'error'));
}

function drawViews() {
  drawWaveformView();
  drawSpectrogram(ui.spectrogram, preview.output);
}

function drawWaveformView() {
  if (!preview) return;
  const total = preview.output.length;
  const narrowest = Math.min(total, Math.max(8, Math.round(narrowestViewSeconds * preview.sampleRate)));
  const span = Math.round(Math.exp(Math.log(total) + (Math.log(narrowest) - Math.log(total)) * Number(ui.zoom.value)));
  const start = Math.round(Number(ui.position.value) * (total - span));
  drawWaveform(ui.waveform, preview.input, preview.output, start, span);
  const seconds = (frames) => (frames / preview.sampleRate).toFixed(span < preview.sampleRate / 10 ? 4 : 2);
  ui.viewSpan.textContent = `${seconds(start)} s to ${seconds(start + span)} s (${span} samples)`;
}

function setPlaying(playing) {
  ui.play.textContent = playing ? 'Stop' : 'Play';
  ui.play.setAttribute('aria-pressed', String(playing));
}

async function togglePlay() {
  if (player.playing) {
    await player.stop();
    setPlaying(false);
    return;
  }
  try {
    await player.play(source, parameters(), ui.listenVexobit.checked, () => setPlaying(false));
    setPlaying(true);
  } catch (error) {
    setPlaying(false);
    showMessage(`Playback failed: ${error.message}`, 'error');
  }
}

function saveFile(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = Object.assign(document.createElement('a'), { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

async function download() {
  const sound = source;
  const format = ui.format.value;
  const channels = sound.channels.length;
  if (!fitsInWav(sound.length, channels, format)) {
    showMessage(`${sound.name} is too long for one WAV file (4 GB at most); choose 16-bit, or a shorter file.`, 'error');
    return;
  }
  cancelRender = false;
  ui.download.disabled = true;
  ui.cancel.hidden = false;
  ui.progress.hidden = false;
  ui.progress.value = 0;
  showMessage(`Rendering ${sound.name}…`);
  await busy(async () => {
    try {
      const writer = new WavWriter(channels, sound.sampleRate, format);
      const result = await renderOffline(core, sound, parameters(), {
        onChunk: (outputs) => writer.add(outputs),
        onProgress: (done) => (ui.progress.value = done),
        afterChunk: (done) => testHooks.afterDownloadChunk?.(done),
        shouldStop: () => cancelRender,
      });
      if (result.stopped) {
        showMessage('Download cancelled.');
      } else {
        saveFile(writer.blob(), `${sound.fileStem}-vexobit.wav`);
        showMessage(`Rendered ${sound.name}: ${formatDuration(sound.length / sound.sampleRate)}, saved as ${sound.fileStem}-vexobit.wav.`);
      }
    } catch (error) {
      showMessage(`The render failed: ${error.message}`, 'error');
    } finally {
      ui.download.disabled = false;
      ui.cancel.hidden = true;
      ui.progress.hidden = true;
    }
  });
}

async function benchmark() {
  ui.benchmark.disabled = true;
  ui.speed.value = 'measuring…';
  await busy(async () => {
    const { multiple, sampleRate } = await measureSpeed(core, parameters(), benchmarkSeconds);
    ui.speed.value = `${Math.round(multiple)}× real time at ${sampleRate / 1000} kHz, one channel`;
    ui.speed.dataset.multiple = String(multiple);
  });
  ui.benchmark.disabled = false;
}

function wire() {
  ui.file.addEventListener('change', () => loadFile(ui.file.files[0]).finally(() => (ui.file.value = '')));
  ui.demo.addEventListener('click', async () => {
    await player.stop();
    setPlaying(false);
    showMessage('');
    loadSource(core.demoPhrase(), 'Demo phrase', 'vexobit-demo');
  });
  for (const control of [ui.inputGain, ui.outputGain, ui.tickRate]) control.addEventListener('input', onControlChange);
  ui.play.addEventListener('click', togglePlay);
  for (const radio of [ui.listenDry, ui.listenVexobit]) radio.addEventListener('change', () => player.setWet(ui.listenVexobit.checked));
  ui.zoom.addEventListener('input', drawWaveformView);
  ui.position.addEventListener('input', drawWaveformView);
  ui.download.addEventListener('click', download);
  wireDmcDownload({ core, source: () => source, parameters, showMessage, busy, saveFile });
  ui.cancel.addEventListener('click', () => (cancelRender = true));
  ui.benchmark.addEventListener('click', benchmark);
  addEventListener('resize', () => preview && drawViews());
  addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    loadFile(event.dataTransfer.files[0]);
  });
  // Last resort: whatever slips through is shown, not lost in the console.
  addEventListener('unhandledrejection', (event) => showMessage(`Something went wrong: ${event.reason?.message ?? event.reason}`, 'error'));
  addEventListener('error', (event) => showMessage(`Something went wrong: ${event.message}`, 'error'));
}

async function start() {
  try {
    const module = await compileCore();
    core = await Core.instantiate(module);
    player = new Player(module);
    fillRateList();
  } catch (error) {
    ui.sourceInfo.textContent = '';
    showMessage(`The signal path could not be loaded: ${error.message}`, 'error');
    return;
  }
  showControlTexts();
  wire();
  loadSource(core.demoPhrase(), 'Demo phrase', 'vexobit-demo');
  for (const button of [ui.play, ui.download, ui.benchmark]) button.disabled = false;
  document.body.dataset.ready = 'true';
}

document.body.dataset.busy = 'true';
busy(start);
