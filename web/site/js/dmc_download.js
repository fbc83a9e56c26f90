// "Download .dmc": the loaded sound as one DPCM sample for the NES at the
// current tick rate and input gain (the output gain plays no part), and the
// register values that play it, worded as vexobit-render words them.
import { exportDmc } from './dmc_export.js';
import { Parameter } from './wasm_core.js';

const hex = (value, digits) => `$${value.toString(16).toUpperCase().padStart(digits, '0')}`;

// What a program writes to play the sample, one line each.
export function registerLines(name, result, rateText) {
  const { bytes, rateIndex, startLevel, lengthValue, endLevel, seconds } = result;
  return [
    `${name}: ${bytes.length} bytes, ${seconds.toFixed(3)} s at ${rateText}; the level then holds at ${endLevel}`,
    `$4010 = ${hex(rateIndex, 2)}   rate ${hex(rateIndex, 1)} (add $40 to loop, $80 for an IRQ at the end)`,
    `$4011 = ${hex(startLevel, 2)}   start level ${startLevel}`,
    '$4012 = (address - $C000) / 64   the bytes go at $C000 or later, on a 64-byte boundary',
    `$4013 = ${hex(lengthValue, 2)}   length 16 x ${lengthValue} + 1 = ${bytes.length} bytes`,
  ];
}

// page: { core, source(), parameters(), showMessage(text, kind), busy(task),
// saveFile(blob, name) } from the page's main module.
export function wireDmcDownload(page) {
  const button = document.getElementById('download-dmc');
  const registers = document.getElementById('dmc-registers');
  const rateText = (entry) => page.core.displayText(Parameter.rateSetting, page.core.rateSettingOf(entry));

  button.addEventListener('click', async () => {
    const sound = page.source();
    const parameters = page.parameters();
    button.disabled = true;
    registers.hidden = true;
    page.showMessage(`Making a .dmc of ${sound.name}…`);
    await page.busy(async () => {
      try {
        const result = await exportDmc(page.core, sound, parameters);
        if (result.tooLong) {
          page.showMessage(tooLongText(sound, result.tooLong, rateText), 'error');
          return;
        }
        const name = `${sound.fileStem}-vexobit.dmc`;
        page.saveFile(new Blob([result.bytes], { type: 'application/octet-stream' }), name);
        registers.textContent = registerLines(name, result, rateText(result.rateEntry)).join('\n');
        registers.hidden = false;
        page.showMessage(`Saved ${name}: what the channel plays at ${rateText(result.rateEntry)}, as the NES plays it.`);
      } catch (error) {
        page.showMessage(`The .dmc export failed: ${error.message}`, 'error');
      } finally {
        button.disabled = false;
      }
    });
  });
  button.disabled = false;
}

function tooLongText(sound, { rateEntry, maxSeconds, fitting }, rateText) {
  const chip = rateEntry < 16 ? 'PAL' : 'NTSC';
  const chipStart = rateEntry - (rateEntry % 16);
  let where;
  if (fitting.length === 0) where = `no slower ${chip} rate holds it either`;
  else if (fitting.length === fitting[0] - chipStart + 1) where = `it fits at ${rateText(fitting[0])} and every slower ${chip} rate`;
  else where = `it fits at ${fitting.map(rateText).join(', ')}`;
  return `${sound.name} is too long for one DPCM sample at ${rateText(rateEntry)}: a sample holds 4081 bytes, ` +
    `${maxSeconds.toFixed(3)} s at this rate; ${where}. vexobit-render --split writes a long sound as several samples.`;
}
