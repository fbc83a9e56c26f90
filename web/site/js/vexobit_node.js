// The Vexobit AudioWorkletNode for any audio context, realtime or offline:
// the worklet gets the page's compiled wasm module, so it runs the same code
// as the offline render.
import { testHooks } from './test_hooks.js';

const processorUrl = new URL('./vexobit_processor.js', import.meta.url);
const loading = new WeakMap();

export const controlNames = ['inputGain', 'rateSetting', 'outputGain'];

// Loads the worklet's module into `context`, once however often it is asked.
export function loadVexobitProcessor(context) {
  if (!loading.has(context)) {
    const load = context.audioWorklet.addModule(processorUrl);
    const hold = testHooks.holdWorkletLoad?.(context);
    loading.set(context, hold ? Promise.all([load, hold]) : load);
  }
  return loading.get(context);
}

export async function createVexobitNode(context, module, channelCount, parameters, wet = 1) {
  await loadVexobitProcessor(context);
  return new AudioWorkletNode(context, 'vexobit', {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [channelCount],
    channelCount,
    channelCountMode: 'explicit',
    channelInterpretation: 'discrete',
    parameterData: { ...parameters, wet },
    processorOptions: { module, channelCount, wet },
  });
}

// New control values, from the next render quantum on.
export function setNodeControls(node, context, parameters) {
  for (const name of controlNames) node.parameters.get(name).setValueAtTime(parameters[name], context.currentTime);
}

export function setNodeWet(node, context, wet) {
  node.parameters.get('wet').setValueAtTime(wet ? 1 : 0, context.currentTime);
}
