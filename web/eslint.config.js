import js from "@eslint/js";
import tseslint from "typescript-eslint";
import tiers from "./eslint/tiers.js";

// Layers: only core/host/transport.ts touches the shell's page interface, only core/service/api.ts
// calls fetch, and the folders import one another in tiers (eslint/tiers.js).
const hostRule = {
  selector: "Identifier[name='__qeltHost']",
  message:
    "Only web/core/host/transport.ts touches window.__qeltHost: use core/host/transport or core/desktop.",
};
// Media addresses from the service are paths; the desktop pages live on the page scheme, where a
// path answers nothing. An element's `src`, `poster` or `href` takes a read field only through
// absoluteUrl, and never a literal service path.
const rawMediaMessage =
  "A media address from the service goes through absoluteUrl (core/service/api) before src, poster or href.";
const mediaAttribute =
  "JSXOpeningElement[name.name=/^[a-z]/] > JSXAttribute[name.name=/^(src|poster|href)$/]";
const rawMediaRules = [
  `${mediaAttribute} > JSXExpressionContainer > MemberExpression`,
  `${mediaAttribute} > JSXExpressionContainer > LogicalExpression > MemberExpression`,
  `${mediaAttribute} > JSXExpressionContainer > ConditionalExpression > MemberExpression.consequent`,
  `${mediaAttribute} > JSXExpressionContainer > ConditionalExpression > MemberExpression.alternate`,
  `${mediaAttribute} > Literal[value=/^\\/api\\//]`,
  `${mediaAttribute} > JSXExpressionContainer > TemplateLiteral > TemplateElement:first-child[value.raw=/^\\/api\\//]`,
].map((selector) => ({ selector, message: rawMediaMessage }));
const fetchMessage =
  "Only web/core/service/api.ts calls fetch: use serviceFetch/api/apiRaw from core/service/api.";

export default tseslint.config(
  { ignores: ["dist/**", "node_modules/**", "test-results/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    plugins: { qelt: tiers },
    rules: {
      "qelt/tiers": "error",
      "qelt/no-cycle": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      "no-restricted-syntax": ["error", hostRule, ...rawMediaRules],
      "no-restricted-globals": ["error", { name: "fetch", message: fetchMessage }],
      "no-restricted-properties": [
        "error",
        { object: "window", property: "fetch", message: fetchMessage },
        { object: "globalThis", property: "fetch", message: fetchMessage },
        { object: "self", property: "fetch", message: fetchMessage },
      ],
    },
  },
  {
    files: ["core/host/transport.ts"],
    rules: { "no-restricted-syntax": ["error", ...rawMediaRules] },
  },
  {
    files: ["core/service/api.ts"],
    rules: { "no-restricted-globals": "off", "no-restricted-properties": "off" },
  },
  {
    // Tests install fake shells and transports.
    files: ["**/*.test.{ts,tsx}", "core/testing/**"],
    rules: {
      "no-restricted-syntax": "off",
      "no-restricted-globals": "off",
      "no-restricted-properties": "off",
    },
  },
);
