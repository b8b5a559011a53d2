import tseslint from 'typescript-eslint';

const domGlobals = ['window', 'document', 'localStorage', 'sessionStorage', 'HTMLElement', 'Element', 'Node', 'requestAnimationFrame'].map(
  (name) => ({ name, message: 'ui/data runs without a page: take it as a parameter instead.' }),
);

export default tseslint.config(
  { ignores: ['build/**', 'node_modules/**', 'dist/**'] },
  ...tseslint.configs.recommended,
  {
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      'no-restricted-imports': [
        'error',
        { paths: [{ name: 'klinecharts', message: 'Only the chart engine adapter (ui/chart/engine) talks to klinecharts.' }] },
      ],
    },
  },
  {
    files: ['ui/chart/engine/**/*.ts', 'bench/**/*.ts'],
    rules: { 'no-restricted-imports': 'off' },
  },
  {
    files: ['ui/data/**/*.ts'],
    ignores: ['ui/data/**/*.test.ts'],
    rules: {
      'no-restricted-globals': ['error', ...domGlobals],
      'no-restricted-imports': [
        'error',
        {
          paths: [{ name: 'klinecharts', message: 'ui/data never draws.' }],
          patterns: [
            { group: ['**/chart/**', '**/app/**', '../chart', '../app'], message: 'ui/data must not depend on ui/chart or ui/app.' },
          ],
        },
      ],
    },
  },
);
