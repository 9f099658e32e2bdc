#pragma once
// The script the host adds to the page before the page's own script runs. It
// defines `window.marrowvale` (see ui/src/lib/host.ts) on top of the
// message handler named kMessageHandler.
#include "host/layer.h"
namespace mv::host {

inline constexpr const char* kMessageHandler = "marrowvale";

// The host calls this function (with one event object) to deliver
// drag-and-drop events to the listeners registered through onDragDrop.
inline constexpr const char* kDragDropHook = "__marrowvaleDragDrop";

// The host calls this function (call id, bytes done, total) while a command
// that the page asked to hear progress of runs.
inline constexpr const char* kProgressHook = "__marrowvaleProgress";

inline constexpr const char* kPageScript = R"js((() => {
  "use strict";
  const channel = window.webkit.messageHandlers.marrowvale;
  // Every answer is the JSON text {"ok": value} or {"err": "message"}; a failure
  // rejects with the message string itself, as the page expects.
  const call = async (message) => {
    const answer = JSON.parse(await channel.postMessage(JSON.stringify(message)));
    if (Object.prototype.hasOwnProperty.call(answer, "err")) throw answer.err;
    return answer.ok;
  };
  // A command whose caller wants progress carries a call id; the host reports
  // under it until the answer, and a report that comes late finds no one.
  const watching = new Map();
  let lastCall = 0;
  const invoke = async (cmd, args = {}, onProgress) => {
    if (typeof onProgress !== "function") return call({ op: "invoke", cmd: String(cmd), args });
    const id = ++lastCall;
    watching.set(id, onProgress);
    try {
      return await call({ op: "invoke", cmd: String(cmd), args, progress: id });
    } finally {
      watching.delete(id);
    }
  };
  const progress = (id, done, total) => {
    const listener = watching.get(id);
    if (!listener) return;
    try {
      listener(done, total);
    } catch (error) {
      setTimeout(() => { throw error; });
    }
  };
  Object.defineProperty(window, "__marrowvaleProgress", { value: progress });
  const listeners = new Set();
  const deliver = (event) => {
    for (const entry of [...listeners]) {
      try {
        entry.listener(event);
      } catch (error) {
        // One faulty listener must not keep the event from the others.
        setTimeout(() => { throw error; });
      }
    }
  };
  Object.defineProperty(window, "__marrowvaleDragDrop", { value: deliver });
  const api = Object.freeze({
    invoke,
    openFiles: (title) => call({ op: "open_files", title: String(title) }),
    saveFile: (title, proposedName) =>
      call({ op: "save_file", title: String(title), name: String(proposedName) }),
    chooseFolder: (title) => call({ op: "choose_folder", title: String(title) }),
    autoLock: (minutes, withSession) =>
      call({ op: "auto_lock", minutes: Number(minutes), session: Boolean(withSession) }),
    lockReason: () => call({ op: "lock_reason" }),
    onDragDrop: (listener) => {
      const entry = { listener };
      listeners.add(entry);
      return () => { listeners.delete(entry); };
    },
  });
  Object.defineProperty(window, "marrowvale", { value: api, enumerable: true });
})();
)js";

}  // namespace mv::host
