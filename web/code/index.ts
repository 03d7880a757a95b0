// The code workspace's public parts: the screen the main shell hosts for the "code" view.
export { CodeWorkspace, type CodeWorkspaceProps } from "./CodeWorkspace";
export { CodeEditorView, type CodeEditorViewProps } from "./CodeEditorView";
