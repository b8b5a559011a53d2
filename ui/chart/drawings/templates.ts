// Every drawing template of the tool table, registered with the chart engine from the
// figure builders. The built-in names are registered too, so what a drawing shows is our
// geometry whatever the chart library draws by default.
import type { OverlayPointEvent, OverlayTemplate } from '../engine/types';
import { schemeOf } from '../styles';
import { figureBuilders, type PlannerColors } from './geometry';
import { DRAWING_TOOLS } from './tools';

// Only these of our own templates label the value axis; none labels the time axis.
const CUSTOM = new Set([
  'positionLong',
  'positionShort',
  'rectangleShape',
  'arrowLine',
  'textNote',
  'measureTool',
]);
const VALUE_AXIS_LABELLED = new Set(['positionLong', 'positionShort', 'measureTool']);
const HORIZONTAL = new Set(['horizontalRayLine', 'horizontalSegment']);

/** Keeps a horizontal drawing horizontal: both points take the pointer's value. */
function levelWhileDragged({ points, performPoint }: OverlayPointEvent): void {
  for (const point of points.slice(0, 2)) point.value = performPoint.value;
}

/** While the second point is placed, the first follows the pointer's value. */
function levelWhilePlaced({ currentStep, points, performPoint }: OverlayPointEvent): void {
  const first = points[0];
  if (currentStep === 2 && first) first.value = performPoint.value;
}

export function drawingTemplates(colors: PlannerColors): OverlayTemplate[] {
  const builders = figureBuilders(colors);
  return DRAWING_TOOLS.flatMap((tool) => {
    const name = tool.template;
    const build = name ? builders[name] : undefined;
    if (!name || !build || !tool.points) return [];
    const custom = CUSTOM.has(name);
    const template: OverlayTemplate = {
      name,
      totalStep: tool.points + 1,
      needDefaultPointFigure: true,
      needDefaultXAxisFigure: !custom,
      needDefaultYAxisFigure: !custom || VALUE_AXIS_LABELLED.has(name),
      createPointFigures: ({ coordinates, overlay, bounding, pricePrecision }) =>
        build({
          coordinates,
          points: overlay.points,
          bounding,
          precision: pricePrecision,
          styles: overlay.styles,
          extendData: overlay.extendData,
        }),
    };
    if (HORIZONTAL.has(name)) {
      template.performEventPressedMove = levelWhileDragged;
      template.performEventMoveForDrawing = levelWhilePlaced;
    }
    return [template];
  });
}

/**
 * Registers the templates once, before the first chart (through the engine's
 * `addOverlayTemplate`); the position planners take the `cn` scheme's colours now and keep them.
 */
export function registerDrawingTemplates(register: (template: OverlayTemplate) => void): void {
  const { up, down } = schemeOf('cn');
  for (const template of drawingTemplates({ up, down })) register(template);
}
