// The voice recorder and the service client, bundled by voice.e2e.mjs for a test page on the
// stand-in's origin, where Chromium's fake microphone feeds the recorder.
import * as api from "../../web/core/service/api";
import { VoiceRecorder } from "../../web/core/service/VoiceRecorder";

declare global {
  interface Window {
    voice: { api: typeof api; VoiceRecorder: typeof VoiceRecorder };
  }
}

window.voice = { api, VoiceRecorder };
document.title = "voice ready";
