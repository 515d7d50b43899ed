// The page's lint: ESLint's recommended rules over the page's modules (the browser's globals), the unit tests
// (Node's) and the browser tests (CommonJS in Node). `npm ci && npx eslint .` here; scripts/test runs it.
import js from "@eslint/js";
import globals from "globals";

export default [
  { ignores: ["**/node_modules/", "tests/failures/"] },
  js.configs.recommended,
  { files: ["*.js"], languageOptions: { sourceType: "module", globals: globals.browser } },
  { files: ["eslint.config.js", "unit/**/*.js"], languageOptions: { sourceType: "module", globals: globals.node } },
  { files: ["tests/**/*.js"], languageOptions: { sourceType: "commonjs", globals: { ...globals.node, ...globals.browser } } },
];
