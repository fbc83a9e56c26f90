// A level typed into a gain's dB field, read as vexobit-render reads
// -p 'Input gain=-6 dB': the linear gain 10^(dB/20) as a float, so that the
// page and the command line give the core the same value. "-oo" (or "-inf")
// is silence. Answers { gain } or { problem } to show the user.

const level = /^([+-]?(?:\d+(?:\.\d*)?|\.\d+))(?:\s*db)?$/;
const silence = /^-(?:oo|∞|inf|infinity)(?:\s*db)?$/;

export function gainOfLevelText(text) {
  const typed = text.trim().toLowerCase().replace(/\u2212/g, '-');
  if (silence.test(typed)) return { gain: 0 };
  const match = level.exec(typed);
  if (!match) return { problem: `"${text.trim()}" is not a level; type one in dB, such as -6 or -oo.` };
  const decibels = Number(match[1]);
  if (decibels > 0) return { problem: `${decibels} dB is above the highest level, 0 dB.` };
  return { gain: Math.fround(10 ** (decibels / 20)) };
}
