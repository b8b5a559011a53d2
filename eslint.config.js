import tseslint from 'typescript-eslint';

const domGlobals = [
  'window',
  'document',
  'localStorage',
  'sessionStorage',
  'HTMLElement',
  'Element',
  'Node',
  'requestAnimationFrame',
].map((name) => ({
  name,
  message: 'ui/data runs without a page: take it as a parameter instead.',
}));

// The layers of the user interface, lowest first: a layer imports only from itself and the
// layers before it. The product draws its own charts: klinecharts is only the benches'
// measuring stick.
const LAYERS = ['data', 'chart', 'app', 'dev'];
const TESTS = ['ui/**/*.test.ts', 'ui/**/testFakes.ts', 'ui/app/testing/**'];

const klinecharts = {
  name: 'klinecharts',
  message: 'The product draws its own charts; klinecharts is only for the benches.',
};

const FUNCTION_LENGTH = { max: 100, skipBlankLines: true, skipComments: true };

function layerRules(layer, index) {
  const higher = LAYERS.slice(index + 1);
  const patterns = higher.map((name) => ({
    group: [`**/${name}/**`, `../${name}`, `../../${name}`],
    message: `ui/${layer} must not depend on ui/${name} (layers: ${LAYERS.map((l) => `ui/${l}`).join(' < ')}).`,
  }));
  return {
    files: [`ui/${layer}/**/*.ts`],
    // Tests may use a higher layer's helpers (a store, a fake view) to drive a lower one.
    ignores: layer === 'chart' ? ['ui/chart/engine/**', ...TESTS] : TESTS,
    rules: { 'no-restricted-imports': ['error', { paths: [klinecharts], patterns }] },
  };
}

export default tseslint.config(
  { ignores: ['build/**', 'node_modules/**', 'dist/**'] },
  ...tseslint.configs.recommended,
  {
    rules: {
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_' },
      ],
    },
  },
  ...LAYERS.map(layerRules),
  {
    files: [...TESTS, 'tools/**/*.ts'],
    rules: { 'no-restricted-imports': ['error', { paths: [klinecharts] }] },
  },
  {
    // The chart engine sits under ui/chart like the rest of the chart code.
    files: ['ui/chart/engine/**/*.ts'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          paths: [klinecharts],
          patterns: [
            {
              group: ['**/app/**', '**/dev/**', '../../app', '../../dev'],
              message: 'ui/chart must not depend on ui/app or ui/dev.',
            },
          ],
        },
      ],
    },
  },
  {
    // A function that grows past two screens is split by responsibility.
    files: ['ui/**/*.ts'],
    ignores: TESTS,
    rules: { 'max-lines-per-function': ['error', FUNCTION_LENGTH] },
  },
  {
    files: ['ui/data/**/*.ts'],
    ignores: ['ui/data/**/*.test.ts'],
    rules: { 'no-restricted-globals': ['error', ...domGlobals] },
  },
);
