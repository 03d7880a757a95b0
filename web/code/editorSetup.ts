// The CodeMirror configuration of the code editor: one set of extensions for every file, with the
// language chosen by the file's extension, the dark theme and the highlight colours.
import {
  autocompletion,
  closeBrackets,
  closeBracketsKeymap,
  completionKeymap,
} from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentLess, indentMore } from "@codemirror/commands";
import { css } from "@codemirror/lang-css";
import { html } from "@codemirror/lang-html";
import { javascript } from "@codemirror/lang-javascript";
import { json } from "@codemirror/lang-json";
import { markdown } from "@codemirror/lang-markdown";
import { python } from "@codemirror/lang-python";
import {
  bracketMatching,
  foldGutter,
  foldKeymap,
  HighlightStyle,
  indentOnInput,
  syntaxHighlighting,
} from "@codemirror/language";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { EditorState, type Extension } from "@codemirror/state";
import {
  crosshairCursor,
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  rectangularSelection,
} from "@codemirror/view";
import { tags as t } from "@lezer/highlight";
import { extensionOf } from "./labels";

/** The language of a file by its extension, or none. */
export function languageFor(path: string): Extension | null {
  switch (extensionOf(path)) {
    case "js":
    case "mjs":
    case "cjs":
    case "jsx":
      return javascript({ jsx: true });
    case "ts":
      return javascript({ typescript: true });
    case "tsx":
      return javascript({ typescript: true, jsx: true });
    case "py":
      return python();
    case "html":
    case "htm":
    case "vue":
    case "svelte":
      return html();
    case "css":
    case "scss":
      return css();
    case "json":
      return json();
    case "md":
    case "mdx":
      return markdown();
    default:
      return null;
  }
}

const FONT = "ui-monospace, SFMono-Regular, Menlo, Consolas, monospace";

export const editorTheme = EditorView.theme(
  {
    "&": { backgroundColor: "var(--code-bg)", color: "var(--code-text)", fontSize: "13px", height: "100%" },
    ".cm-scroller": { fontFamily: FONT, lineHeight: "1.6" },
    ".cm-content": { padding: "8px 0", caretColor: "var(--code-caret)" },
    ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--code-caret)", borderLeftWidth: "2px" },
    "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection":
      { backgroundColor: "var(--code-selection)" },
    ".cm-gutters": { backgroundColor: "var(--code-bg)", color: "var(--code-gutter)", border: "none" },
    ".cm-activeLineGutter": { backgroundColor: "transparent", color: "var(--code-text)" },
    ".cm-activeLine": { backgroundColor: "var(--code-active-line)" },
    ".cm-foldPlaceholder": { backgroundColor: "var(--code-fold)", color: "var(--code-text)", border: "none" },
    ".cm-selectionMatch": { backgroundColor: "var(--code-selection-match)" },
    "&.cm-focused .cm-matchingBracket, &.cm-focused .cm-nonmatchingBracket": {
      backgroundColor: "var(--code-bracket)",
      outline: "1px solid var(--code-gutter)",
    },
    ".cm-tooltip": {
      backgroundColor: "var(--code-raised)",
      border: "1px solid var(--code-border)",
      color: "var(--code-text)",
    },
    ".cm-tooltip-autocomplete ul li[aria-selected]": {
      backgroundColor: "var(--code-completion)",
      color: "var(--code-completion-text)",
    },
    ".cm-panels": { backgroundColor: "var(--code-raised)", color: "var(--code-text)" },
    ".cm-searchMatch": {
      backgroundColor: "var(--code-search)",
      outline: "1px solid var(--code-search-outline)",
    },
  },
  { dark: true },
);

export const editorHighlight = HighlightStyle.define([
  { tag: [t.keyword, t.controlKeyword, t.moduleKeyword, t.operatorKeyword], color: "var(--code-keyword)" },
  { tag: [t.definitionKeyword, t.modifier, t.bool, t.null, t.self], color: "var(--code-definition)" },
  { tag: [t.string, t.special(t.string), t.regexp], color: "var(--code-string)" },
  { tag: t.number, color: "var(--code-number)" },
  { tag: [t.comment, t.lineComment, t.blockComment], color: "var(--code-comment)", fontStyle: "italic" },
  { tag: [t.function(t.variableName), t.function(t.propertyName)], color: "var(--code-function)" },
  { tag: [t.typeName, t.className, t.namespace], color: "var(--code-type)" },
  { tag: [t.variableName, t.propertyName, t.attributeName], color: "var(--code-variable)" },
  { tag: t.tagName, color: "var(--code-definition)" },
  { tag: t.heading, color: "var(--code-definition)", fontWeight: "bold" },
  { tag: [t.link, t.url], color: "var(--code-link)" },
  { tag: [t.punctuation, t.bracket, t.operator], color: "var(--code-punctuation)" },
]);

/** Mod-l and Mod-s belong to the workspace: the editor only swallows them. */
const consumed = keymap.of([
  { key: "Mod-l", run: () => true },
  { key: "Mod-s", run: () => true },
]);

/** The extensions of every file but the language; `onText` gets the whole text after each change. */
export function baseExtensions(onText: (text: string) => void): Extension[] {
  return [
    lineNumbers(),
    highlightActiveLineGutter(),
    highlightSpecialChars(),
    history(),
    foldGutter(),
    drawSelection(),
    indentOnInput(),
    bracketMatching(),
    closeBrackets(),
    autocompletion(),
    rectangularSelection(),
    crosshairCursor(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    consumed,
    keymap.of([
      ...closeBracketsKeymap,
      ...defaultKeymap,
      ...searchKeymap,
      ...historyKeymap,
      ...foldKeymap,
      ...completionKeymap,
      { key: "Tab", run: indentMore, shift: indentLess },
    ]),
    syntaxHighlighting(editorHighlight),
    editorTheme,
    EditorView.editable.of(true),
    // The text box is named for screen readers; CodeMirror gives it the role without a name.
    EditorView.contentAttributes.of({ "aria-label": "Текст файла" }),
    EditorView.updateListener.of((u) => {
      if (u.docChanged) onText(u.state.doc.toString());
    }),
  ];
}

/** A fresh editor state of a file's text. */
export function fileState(path: string, text: string, base: Extension[]): EditorState {
  const lang = languageFor(path);
  return EditorState.create({ doc: text, extensions: lang ? [...base, lang] : base });
}
