// The six summary cards of the diagnostics panel, computed from a report: what each shows
// and whether it warns. Rebuilt every second while the panel is open.

import { formatMb, shown } from './formats';
import { MEMORY_NOT_EXPOSED, RESIDENT_LABEL } from './memory';
import type { DiagnosticsReport } from './report';

export type CardState = 'warn' | 'bad' | null;

export interface CardModel {
  /** The card's value element id. */
  id:
    | 'diag-version'
    | 'diag-windows'
    | 'diag-fps'
    | 'diag-memory'
    | 'diag-network'
    | 'diag-requests';
  noteId: string;
  value: string;
  note: string;
  state: CardState;
}

const MEMORY_BAD_RATIO = 0.8;
const FPS_WARN_BELOW = 30;

type Performance = DiagnosticsReport['performance'];
type CardFigures = Pick<CardModel, 'value' | 'note' | 'state'>;

function fpsCard(fps: Performance['fps']): CardFigures {
  let value = '--';
  if (fps.current !== null) value = String(fps.current);
  else if (fps.running) value = '采样中';
  return {
    value,
    note: fps.samples === 0 ? '首次采样约 1 秒' : `最低 ${shown(fps.min)} · 最高 ${shown(fps.max)}`,
    state: fps.current !== null && fps.current < FPS_WARN_BELOW ? 'warn' : null,
  };
}

function memoryCard(memory: Performance['memory']): CardFigures {
  const bad =
    memory.used !== null && memory.limit !== null && memory.used / memory.limit > MEMORY_BAD_RATIO;
  const state = bad ? 'bad' : null;
  if (memory.kind === 'heap')
    return { value: formatMb(memory.used), note: `上限 ${formatMb(memory.limit)}`, state };
  if (memory.kind === 'resident')
    return {
      value: formatMb(memory.used),
      note: `${RESIDENT_LABEL}；${MEMORY_NOT_EXPOSED}`,
      state,
    };
  return { value: '不可用', note: `${MEMORY_NOT_EXPOSED}`, state };
}

function networkCard(network: DiagnosticsReport['network']): CardFigures {
  return {
    value: network.online === null ? '未知' : network.online ? '在线' : '离线',
    note: `${network.effectiveType || network.type || '未知'} · RTT ${shown(network.rttMs)}ms`,
    state: network.online === false ? 'bad' : null,
  };
}

export function diagnosticsCards(report: DiagnosticsReport): CardModel[] {
  const { platform, windows, network, requests } = report;
  const { fps, memory } = report.performance;
  return [
    {
      id: 'diag-version',
      noteId: 'diag-platform',
      value: report.version,
      note: `${platform.runtime} · ${platform.os || platform.app}`,
      state: null,
    },
    {
      id: 'diag-windows',
      noteId: 'diag-layout',
      value: `${windows.count} 个`,
      note: `布局 ${shown(windows.layout)} · 请求 ${shown(windows.requestedLayout)}`,
      state: null,
    },
    { id: 'diag-fps', noteId: 'diag-fps-note', ...fpsCard(fps) },
    { id: 'diag-memory', noteId: 'diag-memory-note', ...memoryCard(memory) },
    { id: 'diag-network', noteId: 'diag-network-note', ...networkCard(network) },
    {
      id: 'diag-requests',
      noteId: 'diag-requests-note',
      value: `${requests.perMinute}/分`,
      note: `在途 ${requests.inFlight} · 总计 ${requests.total} · 失败 ${requests.failed}`,
      state: requests.failed > 0 ? 'warn' : null,
    },
  ];
}
