// The chart engine benchmark: the development page ui/dev/frame-bench.html in headless
// Chromium, one 800×600 chart of 5,000 bars with MA and four indicator panes; the script time
// of a full redraw, of a scroll frame and of a zoom frame, each a median after a warm-up.
import { it } from 'vitest';
import { atMost, writeBenchResult } from '../goals';
import { onDevPage } from './devPage';

const SAMPLES = 31;
const WARMUP = 10;
const BAR_SPACE = 6;
const SCROLL_PX = 120;
const ZOOM_SPACES = [5, 7] as const;
const GOALS = { redrawMs: 4, frameMs: 8 };

it('one chart of 5,000 bars with four indicator panes', async () => {
  await onDevPage(
    'dev/frame-bench.html?bench=engine',
    () => window.engineBench?.ready(),
    async (page) => {
      await page.evaluate((space) => window.engineBench.setBarSpace(space), BAR_SPACE);
      const shape = await page.evaluate(() => window.engineBench.shape());
      const redraw = await page.evaluate(
        ([samples, warmup]) => window.engineBench.fullRedraw(samples, warmup),
        [SAMPLES, WARMUP] as const,
      );
      const scroll = await page.evaluate(
        ([samples, warmup, px]) => window.engineBench.scroll(samples, warmup, px),
        [SAMPLES, WARMUP, SCROLL_PX] as const,
      );
      const zoom = await page.evaluate(
        ([samples, warmup, spaces]) => window.engineBench.zoom(samples, warmup, spaces),
        [SAMPLES, WARMUP, ZOOM_SPACES] as const,
      );

      const goals = [
        atMost(
          'engine: full redraw, 5,000 bars + 4 panes (median)',
          redraw.medianMs,
          GOALS.redrawMs,
          'ms',
        ),
        atMost(
          `engine: scroll frame, ${SCROLL_PX} px (median)`,
          scroll.medianMs,
          GOALS.frameMs,
          'ms',
        ),
        atMost(
          `engine: zoom frame, bar space ${ZOOM_SPACES.join('↔')} (median)`,
          zoom.medianMs,
          GOALS.frameMs,
          'ms',
        ),
      ];
      // A sample whose change caused no frame would time nothing: the counts show there were none.
      const painted = { redraw: redraw.painted, scroll: scroll.painted, zoom: zoom.painted };
      console.table(goals);
      console.table([{ ...shape, candlePane: JSON.stringify(shape.candlePane) }]);
      console.table([painted]);
      writeBenchResult('engine', goals, {
        ...shape,
        barSpace: BAR_SPACE,
        samples: SAMPLES,
        warmup: WARMUP,
        paintedSamples: painted,
      });
    },
  );
});
