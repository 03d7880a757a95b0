// The platform's notification service (the fallback of the `notify_open` command).
import { invoke } from "./transport";
import { ops } from "./ops";

export const isPermissionGranted = async () =>
  (await invoke<boolean>(ops.notification.isPermissionGranted)) === true;
export const requestPermission = () =>
  invoke<"granted" | "denied" | "default">(ops.notification.requestPermission);
export const sendNotification = async (n: { title: string; body: string }) =>
  void (await invoke(ops.notification.notify, n));
