// Screen work done once a frame with the newest value, however often it is asked for. A
// pointer over eight synchronised charts asks several times a frame, and writing the page at
// each ask would also make the chart library's next size read lay the page out again.

export type FrameRequest = (callback: () => void) => void;

/** The next animation frame; where there are no frames (tests, workers) the work runs at once. */
export const nextFrame: FrameRequest = (callback) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => callback());
  else callback();
};

export function latestPerFrame<T>(
  apply: (value: T) => void,
  request: FrameRequest = nextFrame,
): (value: T) => void {
  let pending = false;
  let latest: T;
  return (value) => {
    latest = value;
    if (pending) return;
    pending = true;
    request(() => {
      pending = false;
      apply(latest);
    });
  };
}
