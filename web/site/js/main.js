// The page: loads the core, wires the controls to it, and keeps the views,
// the player and the download in step with the controls. While anything is
// in progress body[data-busy] is "true"; body[data-loads] counts the files
// taken in or turned down.
import { decodeAudioFile, formatDuration, InputError } from './audio_input.js';
import { wireDmcDownload } from './dmc_download.js';
import { gainOfLevelText } from './gain_entry.js';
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
    'view-channel', 'spectrogram', 'nyquist', 'format', 'download', 'download-dmc', 'cancel', 'progress', 'benchmark', 'speed']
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
// The gains the core gets: a slider's position, or exactly the level typed
// into its dB field (the sliders' steps of 0.001 miss levels such as -6 dB).
const gains = { inputGain: 1, outputGain: 1 };
// What Play and Download wait for. While a file decodes they would act on
// the sound it replaces; while playback starts, a second Play would stop it
// half started.
const pending = { ready: false, decoding: false, starting: false, rendering: false };
// Each chosen file and each click on Demo phrase takes a number; a file
// decoded after something newer was asked for is dropped.
let loadGeneration = 0;

async function busy(task) {
  document.body.dataset.busy = String(++busyCount > 0);
  try {
    return await task();
  } finally {
    document.body.dataset.busy = String(--busyCount > 0);
  }
}

// topic: what the message is about, so that a later success of the same
// kind can take it away (clearMessage).
function showMessage(text, kind = 'info', topic = '') {
  ui.message.textContent = text;
  ui.message.className = kind;
  ui.message.dataset.topic = topic;
}

function clearMessage(topic) {
  if (ui.message.dataset.topic === topic) showMessage('');
}

function updateButtons() {
  const { ready, decoding, starting, rendering } = pending;
  ui.play.disabled = !ready || decoding || starting;
  ui.download.disabled = !ready || decoding || rendering;
}

// Download .dmc keeps its own state while it works; decoding only turns it
// off and on again.
function setDecoding(decoding) {
  pending.decoding = decoding;
  updateButtons();
  ui.downloadDmc.disabled = decoding;
}

function parameters() {
  return {
    inputGain: gains.inputGain,
    rateSetting: core.rateSettingOf(Number(ui.tickRate.value)),
    outputGain: gains.outputGain,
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

const gainControls = () => [
  { key: 'inputGain', name: 'Input gain', range: ui.inputGain, field: ui.inputGainText, index: Parameter.inputGain },
  { key: 'outputGain', name: 'Output gain', range: ui.outputGain, field: ui.outputGainText, index: Parameter.outputGain },
];

function showControlTexts() {
  for (const { key, range, field, index } of gainControls()) {
    const text = core.displayText(index, gains[key]);
    field.value = text;
    range.setAttribute('aria-valuetext', `${text} dB`);
  }
}

// A level typed into a gain's field: the slider goes as near as its steps
// allow, the core gets the level itself.
function onLevelTyped({ key, name, range, field }) {
  const { gain, problem } = gainOfLevelText(field.value);
  if (problem) {
    showMessage(`${name}: ${problem}`, 'error', 'level');
    showControlTexts();
    return;
  }
  clearMessage('level');
  gains[key] = gain;
  range.value = String(gain);
  onControlChange();
}

function onControlChange() {
  showControlTexts();
  player.setControls(parameters());
  updatePreview();
}

function loadSource(sound, name, fileStem) {
  source = { ...sound, name, fileStem };
  const count = sound.channels.length;
  const channels = count === 1 ? 'mono' : `${count} channels`;
  ui.viewChannel.textContent = count === 1 ? '' : `Both views show the first of the ${count} channels; Play and Download WAV take all of them.`;
  const note = sound.note ? ` (${sound.note})` : '';
  ui.sourceInfo.textContent = `${name}: ${channels}, ${sound.sampleRate} Hz, ${formatDuration(sound.length / sound.sampleRate)}${note}`;
  ui.nyquist.textContent = `${sound.sampleRate / 2} Hz`;
  ui.zoom.value = '0';
  ui.position.value = '0';
  updatePreview();
}

async function loadFile(file) {
  if (!file) return;
  const generation = ++loadGeneration;
  const newest = () => generation === loadGeneration;
  setDecoding(true);
  await player.stop();
  setPlaying(false);
  showMessage(`Decoding "${file.name}"…`);
  await busy(async () => {
    try {
      await testHooks.beforeDecode?.(file);
      const sound = await decodeAudioFile(file);
      if (!newest()) return;
      loadSource(sound, `"${file.name}"`, file.name.replace(/\.[^.]*$/, '') || 'sound');
      showMessage('');
    } catch (error) {
      if (!newest()) return;
      const text = error instanceof InputError ? error.message : `"${file.name}" could not be opened: ${error.message}`;
      showMessage(`${text} The previous sound is still loaded.`, 'error');
    } finally {
      if (newest()) setDecoding(false);
    }
  });
  document.body.dataset.loads = String(Number(document.body.dataset.loads ?? 0) + 1);
}

async function loadDemo() {
  ++loadGeneration;
  if (pending.decoding) setDecoding(false);
  await player.stop();
  setPlaying(false);
  showMessage('');
  loadSource(core.demoPhrase(), 'Demo phrase', 'vexobit-demo');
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

// The page counts as playing only once the sound has started; until then
// Play is disabled, and a new sound or Stop cancels the start quietly.
async function togglePlay() {
  if (pending.starting) return;
  if (player.playing) {
    await player.stop();
    setPlaying(false);
    return;
  }
  pending.starting = true;
  updateButtons();
  await busy(async () => {
    try {
      const controls = () => ({ parameters: parameters(), wet: ui.listenVexobit.checked });
      const started = await player.play(source, controls, () => setPlaying(false));
      setPlaying(started);
      if (started) clearMessage('playback');
    } catch (error) {
      setPlaying(false);
      showMessage(`Playback failed: ${error.message}`, 'error', 'playback');
    } finally {
      pending.starting = false;
      updateButtons();
    }
  });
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
  pending.rendering = true;
  updateButtons();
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
      pending.rendering = false;
      updateButtons();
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
  ui.demo.addEventListener('click', loadDemo);
  for (const gain of gainControls()) {
    gain.range.addEventListener('input', () => {
      gains[gain.key] = Math.fround(Number(gain.range.value));
      onControlChange();
    });
    gain.field.addEventListener('change', () => onLevelTyped(gain));
  }
  ui.tickRate.addEventListener('input', onControlChange);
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
  pending.ready = true;
  updateButtons();
  ui.benchmark.disabled = false;
  document.body.dataset.ready = 'true';
}

document.body.dataset.busy = 'true';
busy(start);
