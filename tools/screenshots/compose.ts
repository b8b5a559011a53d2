// Pictures put side by side under caption strips, laid out and photographed by Chromium
// itself (no image library), then made small with pngquant when the machine has it.
import { spawnSync } from 'node:child_process';
import type { Page } from 'playwright-core';

export interface Panel {
  picture: Buffer;
  caption: string;
  /** Smaller grey text after the caption, e.g. the commit. */
  note: string;
}

/** Width of the composed picture's widest row before it is scaled down. */
const MAX_WIDTH = 2000;

function panelHtml(panel: Panel, width: number): string {
  const source = `data:image/png;base64,${panel.picture.toString('base64')}`;
  return `<figure><figcaption><b>${panel.caption}</b><span>${panel.note}</span></figcaption>
    <img src="${source}" style="width:${width}px"></figure>`;
}

/** Each panel's width: the pictures' own, scaled alike so the row fits MAX_WIDTH. */
function pictureWidths(panels: Panel[]): number[] {
  const widths = panels.map((panel) => panel.picture.readUInt32BE(16));
  const total = widths.reduce((sum, width) => sum + width, 0);
  const scale = Math.min(1, MAX_WIDTH / total);
  return widths.map((width) => Math.round(width * scale));
}

/** The panels in a row, each under its caption, as one PNG. */
export async function composeRow(page: Page, panels: Panel[]): Promise<Buffer> {
  const widths = pictureWidths(panels);
  await page.setContent(`<!doctype html><html lang="zh-CN"><head><style>
    body { margin: 0; background: #ffffff; font: 14px "Noto Sans CJK SC", sans-serif; }
    #row { display: inline-flex; gap: 8px; padding: 8px; background: #ffffff; }
    figure { margin: 0; }
    figcaption { padding: 4px 2px 6px; color: #1f2937; }
    figcaption span { margin-left: 8px; color: #6b7280; font-size: 12px; }
    img { display: block; height: auto; }
  </style></head><body><div id="row">${panels
    .map((panel, i) => panelHtml(panel, widths[i] ?? 0))
    .join('')}</div></body></html>`);
  await page.evaluate(() => Promise.all([...document.images].map((image) => image.decode())));
  return page.locator('#row').screenshot();
}

/** Whether pngquant is installed (the Debian package of that name). */
export function hasPngquant(): boolean {
  return !spawnSync('pngquant', ['--version']).error;
}

/** Pictures above this size are quantised harder, down to 64 colours. */
const SIZE_BUDGET = 150 * 1024;

function quantised(picture: Buffer, colours: number): Buffer | undefined {
  // No dithering: flat panels and thin lines stay clean, and the file smaller.
  const run = spawnSync(
    'pngquant',
    [String(colours), '--quality=60-95', '--speed=1', '--nofs', '--strip', '-'],
    { input: picture, maxBuffer: 64 * 1024 * 1024 },
  );
  return run.status === 0 && run.stdout.length > 0 ? run.stdout : undefined;
}

/**
 * The picture with at most 256 colours (fewer while it is over the size budget), when pngquant
 * is there and the result keeps enough quality; otherwise the picture as it was.
 */
export function shrinkPng(picture: Buffer): Buffer {
  let smallest = picture;
  for (const colours of [256, 128, 64]) {
    const candidate = quantised(picture, colours);
    if (candidate && candidate.length < smallest.length) smallest = candidate;
    if (smallest.length <= SIZE_BUDGET) break;
  }
  return smallest;
}
