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
    "&": { backgroundColor: "#1f1f1f", color: "#cccccc", fontSize: "13px", height: "100%" },
    ".cm-scroller": { fontFamily: FONT, lineHeight: "1.6" },
    ".cm-content": { padding: "8px 0", caretColor: "#d4f36b" },
    ".cm-cursor, .cm-dropCursor": { borderLeftColor: "#d4f36b", borderLeftWidth: "2px" },
    "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection":
      { backgroundColor: "#264f78" },
    ".cm-gutters": { backgroundColor: "#1f1f1f", color: "#6e7681", border: "none" },
    ".cm-activeLineGutter": { backgroundColor: "transparent", color: "#cccccc" },
    ".cm-activeLine": { backgroundColor: "#2a2d2e66" },
    ".cm-foldPlaceholder": { backgroundColor: "#2b2b2b", color: "#cccccc", border: "none" },
    ".cm-selectionMatch": { backgroundColor: "#3a3d4166" },
    "&.cm-focused .cm-matchingBracket, &.cm-focused .cm-nonmatchingBracket": {
      backgroundColor: "#3a3d41",
      outline: "1px solid #6e7681",
    },
    ".cm-tooltip": { backgroundColor: "#252526", border: "1px solid #2b2b2b", color: "#cccccc" },
    ".cm-tooltip-autocomplete ul li[aria-selected]": { backgroundColor: "#04395e", color: "#fff" },
    ".cm-panels": { backgroundColor: "#252526", color: "#cccccc" },
    ".cm-searchMatch": { backgroundColor: "#613214", outline: "1px solid #9e6a03" },
  },
  { dark: true },
);

export const editorHighlight = HighlightStyle.define([
  { tag: [t.keyword, t.controlKeyword, t.moduleKeyword, t.operatorKeyword], color: "#c586c0" },
  { tag: [t.definitionKeyword, t.modifier, t.bool, t.null, t.self], color: "#569cd6" },
  { tag: [t.string, t.special(t.string), t.regexp], color: "#ce9178" },
  { tag: t.number, color: "#b5cea8" },
  { tag: [t.comment, t.lineComment, t.blockComment], color: "#6a9955", fontStyle: "italic" },
  { tag: [t.function(t.variableName), t.function(t.propertyName)], color: "#dcdcaa" },
  { tag: [t.typeName, t.className, t.namespace], color: "#4ec9b0" },
  { tag: [t.variableName, t.propertyName, t.attributeName], color: "#9cdcfe" },
  { tag: t.tagName, color: "#569cd6" },
  { tag: t.heading, color: "#569cd6", fontWeight: "bold" },
  { tag: [t.link, t.url], color: "#3794ff" },
  { tag: [t.punctuation, t.bracket, t.operator], color: "#d4d4d4" },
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
