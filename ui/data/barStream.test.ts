import { describe, expect, it, vi } from 'vitest';
import { openBarStream, type BarStreamHandlers, type EventSourceLike } from './barStream';

/** An EventSource the test drives: `emit` fires a named event, `fail` a transport error. */
function fakeSource() {
  const listeners = new Map<string, ((event: { data?: unknown }) => void)[]>();
  const source = {
    readyState: 1,
    closed: 0,
    url: '',
    addEventListener(type: string, listener: (event: { data?: unknown }) => void) {
      listeners.set(type, [...(listeners.get(type) ?? []), listener]);
    },
    close() {
      source.closed += 1;
      source.readyState = 2;
    },
    emit(type: string, data?: unknown) {
      for (const listener of listeners.get(type) ?? []) listener({ data });
    },
    fail(readyState = 0) {
      source.readyState = readyState;
      source.emit('error');
    },
  };
  return source;
}

function open(handlerOverrides: Partial<BarStreamHandlers> = {}) {
  const source = fakeSource();
  const handlers = {
    onReady: vi.fn(),
    onBars: vi.fn(),
    onDegraded: vi.fn(),
    onError: vi.fn(),
    onFallback: vi.fn(),
    ...handlerOverrides,
  };
  const stream = openBarStream('http://gw/v2/stream', handlers, (url) => {
    source.url = url;
    return source as EventSourceLike;
  });
  return { source, handlers, stream };
}

const bars = JSON.stringify({ bars: [], source: 'eastmoney', updatedAt: 1 });

describe('live bar stream', () => {
  it('hands ready and bars on, and a good event resets the count', () => {
    const { source, handlers, stream } = open();
    expect(source.url).toBe('http://gw/v2/stream');
    source.emit('ready', '{"secid":"1.600000"}');
    source.fail();
    source.emit('bars', bars);
    expect(handlers.onReady).toHaveBeenCalledWith({ secid: '1.600000' });
    expect(handlers.onBars).toHaveBeenCalledWith({ bars: [], source: 'eastmoney', updatedAt: 1 });
    expect(stream.state).toEqual({ transport: 'sse', failures: 0, closed: false });
  });

  it.each([
    ['two transport errors', (s: ReturnType<typeof fakeSource>) => (s.fail(), s.fail())],
    [
      'two degraded events',
      (s: ReturnType<typeof fakeSource>) => (
        s.emit('degraded', '{"error":"up"}'),
        s.emit('degraded', '{}')
      ),
    ],
    [
      'two unreadable events',
      (s: ReturnType<typeof fakeSource>) => (s.emit('bars', '{'), s.emit('ready', 'x')),
    ],
    [
      'one error that closes the connection for good',
      (s: ReturnType<typeof fakeSource>) => s.fail(2),
    ],
  ])('%s fall back once', (_name, failTwice) => {
    const { source, handlers, stream } = open();
    failTwice(source);
    source.fail();
    source.emit('degraded', '{}');
    expect(handlers.onFallback).toHaveBeenCalledTimes(1);
    expect(handlers.onFallback).toHaveBeenCalledWith(2);
    expect(source.closed).toBe(1);
    expect(stream.state).toEqual({ transport: 'fallback', failures: 2, closed: true });
  });

  it.each([
    ['heartbeat', undefined],
    ['bars', bars],
  ])('a %s between two failures resets the count', (type, data) => {
    const { source, handlers } = open();
    source.emit('degraded', '{"error":"upstream down"}');
    source.emit(type, data);
    source.fail();
    expect(handlers.onFallback).not.toHaveBeenCalled();
    expect(handlers.onDegraded).toHaveBeenCalledWith({ error: 'upstream down' });
    expect(handlers.onError).toHaveBeenCalledWith(expect.anything(), 1, 'transport');
  });

  it('closing before any event leaves it closed and calls nothing', () => {
    const { source, handlers, stream } = open();
    stream.close();
    stream.close();
    source.emit('ready', '{}');
    source.fail();
    source.fail();
    expect(stream.state).toEqual({ transport: 'closed', failures: 0, closed: true });
    expect(source.closed).toBe(1);
    for (const handler of Object.values(handlers)) expect(handler).not.toHaveBeenCalled();
  });

  it('a connection that cannot open falls back after the handle is returned', async () => {
    const onFallback = vi.fn();
    const onError = vi.fn();
    const handlers = {
      onReady: vi.fn(),
      onBars: vi.fn(),
      onDegraded: vi.fn(),
      onFallback,
      onError,
    };
    const stream = openBarStream('bad', handlers, () => {
      throw new SyntaxError('bad URL');
    });
    expect(onFallback).not.toHaveBeenCalled();
    await Promise.resolve();
    expect(onError).toHaveBeenCalledWith(expect.any(SyntaxError), 2, 'connect');
    expect(onFallback).toHaveBeenCalledWith(2);
    expect(stream.state.transport).toBe('fallback');
  });
});
