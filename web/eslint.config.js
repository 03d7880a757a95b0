import js from "@eslint/js";
import tseslint from "typescript-eslint";
import tiers from "./eslint/tiers.js";

// Layers: only core/host/transport.ts touches the shell's page interface, only core/service/api.ts
// calls fetch, and the folders import one another in tiers (eslint/tiers.js).
// Page events go through the typed bus of core/events.ts, where each event names its detail; only it
// and the shell's transport make CustomEvents.
const customEventRule = {
  selector: "NewExpression[callee.name='CustomEvent']",
  message:
    "Only web/core/events.ts and web/core/host/transport.ts make a CustomEvent: add the event to PageEvents " +
    "in core/events.ts and use sendPageEvent/onPageEvent.",
};
const hostRule = {
  selector: "Identifier[name='__qeltHost']",
  message:
    "Only web/core/host/transport.ts touches window.__qeltHost: use core/host/transport or core/desktop.",
};
// Media addresses from the service are paths; the desktop pages live on the page scheme, where a
// path answers nothing. An element's `src`, `poster` or `href` takes a read field only through
// absoluteUrl, and never a literal service path.
const rawMediaMessage =
  "A media address from the service goes through absoluteUrl (core/service/origins) before src, poster or href.";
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
// A dialog is drawn once, with its focus, Escape and backdrop: screens compose it.
const dialogRule = {
  selector: "JSXAttribute[name.name='role'][value.value='dialog']",
  message:
    'role="dialog" belongs to the kit: use Dialog from core/ui/kit/Dialog (labelled, modal, focus kept and given back, Escape and backdrop close).',
};
const fetchMessage =
  "Only web/core/service/api.ts calls fetch: use serviceFetch/api/apiRaw from core/service/api.";
const fetchGlobals = [{ name: "fetch", message: fetchMessage }];
const fetchProperties = ["window", "globalThis", "self"].map((object) => ({
  object,
  property: "fetch",
  message: fetchMessage,
}));

// The screen folders wait only through the core clock, so nothing they set fires into a screen that
// is gone and tests move time with a ManualClock; their components reach the service only through
// the folder's service modules and the query hooks.
const SCREEN_FOLDERS = ["chat", "work", "studio", "sites", "code"];
const screenFiles = (ext) => SCREEN_FOLDERS.map((f) => `${f}/**/*.${ext}`);
const timerMessage = (name) =>
  `No ${name} in the screen folders: use usePoll/startPoll (core/service/query) for a poll, and useTimer, ` +
  "debounce, defer or sleep (core/service/clock) for a wait.";
const timerGlobals = ["setTimeout", "setInterval", "clearTimeout", "clearInterval"].map((name) => ({
  name,
  message: timerMessage(name),
}));
const timerProperties = ["window", "globalThis", "self"].flatMap((object) =>
  timerGlobals.map(({ name, message }) => ({ object, property: name, message })),
);
const apiImportMessage =
  "A screen component does not import core/service/api: call its folder's service functions or the " +
  "query hooks (useServiceQuery/useServiceMutation in core/service/query); addresses come from core/service/origins.";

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
      "qelt/no-barrel": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
      "no-restricted-syntax": ["error", hostRule, dialogRule, customEventRule, ...rawMediaRules],
      "no-restricted-globals": ["error", ...fetchGlobals],
      "no-restricted-properties": ["error", ...fetchProperties],
    },
  },
  {
    files: screenFiles("{ts,tsx}"),
    rules: {
      "no-restricted-globals": ["error", ...fetchGlobals, ...timerGlobals],
      "no-restricted-properties": ["error", ...fetchProperties, ...timerProperties],
    },
  },
  {
    files: screenFiles("tsx"),
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [{ regex: "(^|/)core/service/api$", message: apiImportMessage }],
        },
      ],
    },
  },
  {
    files: ["core/host/transport.ts"],
    rules: { "no-restricted-syntax": ["error", dialogRule, ...rawMediaRules] },
  },
  {
    files: ["core/events.ts"],
    rules: { "no-restricted-syntax": ["error", hostRule, dialogRule, ...rawMediaRules] },
  },
  {
    files: ["core/ui/kit/Dialog.tsx"],
    rules: { "no-restricted-syntax": ["error", hostRule, customEventRule, ...rawMediaRules] },
  },
  {
    files: ["core/service/api.ts"],
    rules: { "no-restricted-globals": "off", "no-restricted-properties": "off" },
  },
  {
    // Tests install fake shells and transports.
    files: ["**/*.test.{ts,tsx}", "core/testing/**"],
    rules: {
      "no-restricted-imports": "off",
      "no-restricted-syntax": "off",
      "no-restricted-globals": "off",
      "no-restricted-properties": "off",
    },
  },
  {
    // A screen folder's tests wait through the clock as its code does: real time with sleep or
    // defer, moved time with a ManualClock.
    files: screenFiles("test.{ts,tsx}"),
    rules: {
      "no-restricted-globals": ["error", ...timerGlobals],
      "no-restricted-properties": ["error", ...timerProperties],
    },
  },
);
