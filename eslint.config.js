import { createNodeResolver, importX } from 'eslint-plugin-import-x';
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
  message: 'ui/base and ui/data run without a page: take it as a parameter instead.',
}));

// The layers of the user interface, lowest first: a layer imports only from itself and the
// layers before it (static, type-only and dynamic imports alike). The product draws its own
// charts: klinecharts is only the benches' measuring stick.
const LAYERS = ['base', 'data', 'chart', 'app', 'dev'];
const LAYER_ORDER = LAYERS.map((l) => `ui/${l}`).join(' < ');
const TESTS = ['**/*.test.ts', '**/testFakes.ts', 'ui/app/testing/**'];
const SOURCES = ['ui/**/*.ts', 'gateway/**/*.ts', 'tools/**/*.ts', 'bench/**/*.ts'];

const klinecharts = {
  name: 'klinecharts',
  message: 'The product draws its own charts; klinecharts is only for the benches.',
};

const FUNCTION_LENGTH = { max: 100, skipBlankLines: true, skipComments: true };
const COMPLEXITY = 13;

const layerZones = LAYERS.slice(0, -1).map((layer, index) => ({
  target: `./ui/${layer}`,
  from: LAYERS.slice(index + 1).map((higher) => `./ui/${higher}`),
  message: `ui/${layer} must not depend on a higher layer (layers: ${LAYER_ORDER}).`,
}));

// The gateway service reuses the lowest two layers only.
const gatewayZone = {
  target: './gateway',
  from: ['./ui/chart', './ui/app', './ui/dev'],
  message: 'gateway/ reuses ui/base and ui/data only.',
};

export default tseslint.config(
  { ignores: ['build/**', 'node_modules/**', 'dist/**'] },
  ...tseslint.configs.recommended,
  {
    plugins: { 'import-x': importX },
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.mjs', '.js'] })],
    },
    rules: {
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_' },
      ],
    },
  },
  {
    files: SOURCES,
    // Tests may use a higher layer's helpers (a store, a fake view) to drive a lower one.
    ignores: TESTS,
    rules: {
      'import-x/no-restricted-paths': ['error', { zones: [...layerZones, gatewayZone] }],
    },
  },
  {
    files: ['ui/**/*.ts', 'tools/**/*.ts', 'gateway/**/*.ts'],
    rules: { 'no-restricted-imports': ['error', { paths: [klinecharts] }] },
  },
  {
    // A function that grows past two screens, or past a handful of paths through it, is
    // split by responsibility.
    files: SOURCES,
    ignores: TESTS,
    rules: {
      'max-lines-per-function': ['error', FUNCTION_LENGTH],
      complexity: ['error', COMPLEXITY],
    },
  },
  {
    files: ['ui/base/**/*.ts', 'ui/data/**/*.ts'],
    ignores: TESTS,
    rules: { 'no-restricted-globals': ['error', ...domGlobals] },
  },
);
