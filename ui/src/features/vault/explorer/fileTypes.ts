import type { Messages } from "../../../lib/i18n/messages";

// The text after the last dot, in lower case; a dot that starts the name (".profile")
// or ends it does not make an extension.
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  if (dot <= 0 || dot === name.length - 1) return "";
  return name.slice(dot + 1).toLowerCase();
}

const imageExtensions = new Set(["jpg", "jpeg", "png", "gif", "webp", "bmp", "tif", "tiff"]);

// The pictures the backend can decode: only these get thumbnails and the viewer.
export function isImage(name: string): boolean {
  return imageExtensions.has(extensionOf(name));
}

// The badge on the page icon.
export function extensionBadge(name: string): string {
  return extensionOf(name).slice(0, 4).toUpperCase();
}

type Describe = (t: Messages, upper: string) => string;

const described: Record<string, Describe> = {};
const describe = (exts: string[], how: Describe) => exts.forEach((e) => (described[e] = how));

describe(["jpg", "jpeg"], (t) => t.typeImage("JPEG"));
describe(["png", "gif", "bmp", "svg", "heic"], (t, up) => t.typeImage(up));
describe(["webp"], (t) => t.typeImage("WebP"));
describe(["tif", "tiff"], (t) => t.typeImage("TIFF"));
describe(["psd"], (t) => t.typePsd);
describe(["ai"], (t) => t.typeAi);
describe(["pdf"], (t) => t.typePdf);
describe(["doc", "docx"], (t) => t.typeWord);
describe(["xls", "xlsx"], (t) => t.typeExcel);
describe(["ppt", "pptx"], (t) => t.typePpt);
describe(["txt"], (t) => t.typeTxt);
describe(["zip", "rar"], (t, up) => t.typeArchive(up));
describe(["7z"], (t) => t.typeArchive("7-Zip"));
describe(["mp4", "mov", "mkv", "avi"], (t, up) => t.typeVideo(up));
describe(["mp3", "wav", "m4a"], (t, up) => t.typeAudio(up));
describe(["exe"], (t) => t.typeApp);

export function typeLabel(t: Messages, name: string): string {
  const ext = extensionOf(name);
  if (!ext) return t.typeGeneric;
  const how = Object.hasOwn(described, ext) ? described[ext] : undefined;
  return how ? how(t, ext.toUpperCase()) : t.typeFile(ext.toUpperCase());
}
