// @vitest-environment node
import { readFileSync } from "node:fs";
import { errorText } from "./errorText";
import { languages, pickLanguage, tables, type Lang } from "./languages";
import { errorKeys } from "./messages";
import { pt } from "./tables/pt";

// The backend's catalogue as the C++ compiler sees it: `name = "text"` constants,
// a text possibly split over adjacent string literals.
function backendCatalogue(): Map<string, string> {
  const header = readFileSync(new URL("../../../../src/base/messages.h", import.meta.url), "utf8");
  const constant = /string_view\s+(\w+)\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);/g;
  const literal = /"((?:[^"\\]|\\.)*)"/g;
  const texts = new Map<string, string>();
  for (const [, name, literals] of header.matchAll(constant)) {
    const text = [...literals.matchAll(literal)].map(([, body]) => body.replace(/\\(.)/g, "$1")).join("");
    texts.set(name, text);
  }
  return texts;
}

describe("message tables", () => {
  test("every language has every key of the Portuguese table, with text in it", () => {
    const keys = Object.keys(pt).sort();
    expect(keys).toHaveLength(225); // 224 keys and the `errors` group
    for (const { code } of languages) {
      const table = tables[code];
      expect(Object.keys(table).sort(), code).toEqual(keys);
      expect(Object.keys(table.errors), code).toEqual([...errorKeys]);
      expect(table.strengthLabels, code).toHaveLength(5);
      expect(table.strengthLabels[0], code).toBe("");
      for (const [key, value] of Object.entries(table)) {
        if (typeof value === "string") expect(value, `${code}.${key}`).not.toBe("");
      }
      for (const key of errorKeys) expect(table.errors[key], `${code}.errors.${key}`).toMatch(/\S.*\.$/);
      for (const key of ["locked", "already", "alreadyOpen"] as const) expect(table.errors[key]).toContain("Marrowvale");
    }
  });

  test("the Portuguese error texts are the backend's messages, letter for letter", () => {
    const backend = backendCatalogue();
    expect(backend.size).toBe(47);
    expect(Object.fromEntries(backend)).toEqual(pt.errors);
  });
});

describe("errorText", () => {
  test.each<[Lang, unknown, string]>([
    ["en", "Chave incorreta.", "Incorrect key."],
    ["pt", "Chave incorreta.", "Chave incorreta."],
    ["es", "Chave incorreta.", "Clave incorrecta."],
    ["fr", "O Marrowvale está bloqueado.", "Marrowvale est verrouillé."],
    ["de", "Chave incorreta.", "Falscher Schlüssel."],
    ["it", "O Marrowvale está bloqueado.", "Marrowvale è bloccato."],
    // Not in the catalogue: shown as received, in Portuguese or whatever it is.
    ["en", "Chave incorreta", "Chave incorreta"],
    ["en", " Chave incorreta.", " Chave incorreta."],
    ["en", "chave incorreta.", "chave incorreta."],
    ["de", "invalid args for command `unlock`", "invalid args for command `unlock`"],
    // No usable text.
    ["en", "", "Something went wrong. Please try again."],
    ["fr", { message: "Chave incorreta." }, "Une erreur s'est produite. Réessayez."],
    ["it", undefined, "Qualcosa è andato storto. Riprova."],
    ["es", null, "Algo salió mal. Inténtalo de nuevo."],
    ["de", new Error("Chave incorreta."), "Etwas ist schiefgelaufen. Bitte erneut versuchen."],
  ])("%s: %j → %s", (lang, rejection, shown) => {
    expect(errorText(tables[lang], rejection)).toBe(shown);
  });

  test("every backend message maps to its own key in every language", () => {
    for (const { code } of languages)
      for (const key of errorKeys) expect(errorText(tables[code], pt.errors[key])).toBe(tables[code].errors[key]);
  });
});

describe("texts that carry a number or a name", () => {
  const cases: Record<Lang, Record<string, string>> = {
    pt: {
      items1: "1 item", items0: "0 itens", items1234: "1234 itens", selected1: "1 item selecionado",
      selected3: "3 itens selecionados", hideQ1: "Esconder este arquivo?", hideQ2: "Esconder 2 arquivos?",
      hideBtn1: "Esconder arquivo", hideBtn2: "Esconder arquivos", done1: "Arquivo protegido.",
      done2: "Arquivos protegidos.", in1: "Ele será protegido em|", in2: "Eles serão protegidos em|",
      moveN: "Mover 3 itens para...", progress: "2 de 5", andMore: "e mais 4", errMin: "A chave precisa ter pelo menos 10 caracteres.",
      newFolderN: "Nova pasta (2)", image: "Imagem PNG", file: "Arquivo ZIP", movedTo: "Movido para Fotos.",
    },
    en: {
      items1: "1 item", items0: "0 items", items1234: "1234 items", selected1: "1 item selected",
      selected3: "3 items selected", hideQ1: "Hide this file?", hideQ2: "Hide 2 files?", hideBtn1: "Hide file",
      hideBtn2: "Hide files", done1: "File protected.", done2: "Files protected.", in1: "It will be protected in|",
      in2: "They will be protected in|", moveN: "Move 3 items to...", progress: "2 of 5", andMore: "and 4 more",
      errMin: "The key must have at least 10 characters.", newFolderN: "New folder (2)", image: "PNG image",
      file: "ZIP file", movedTo: "Moved to Fotos.",
    },
    es: {
      items1: "1 elemento", items0: "0 elementos", items1234: "1234 elementos", selected1: "1 elemento seleccionado",
      selected3: "3 elementos seleccionados", hideQ1: "¿Ocultar este archivo?", hideQ2: "¿Ocultar 2 archivos?",
      hideBtn1: "Ocultar archivo", hideBtn2: "Ocultar archivos", done1: "Archivo protegido.",
      done2: "Archivos protegidos.", in1: "Se protegerá en|", in2: "Se protegerán en|",
      moveN: "Mover 3 elementos a...", progress: "2 de 5", andMore: "y 4 más",
      errMin: "La clave debe tener al menos 10 caracteres.", newFolderN: "Nueva carpeta (2)", image: "Imagen PNG",
      file: "Archivo ZIP", movedTo: "Movido a Fotos.",
    },
    fr: {
      items1: "1 élément", items0: "0 éléments", items1234: "1234 éléments", selected1: "1 élément sélectionné",
      selected3: "3 éléments sélectionnés", hideQ1: "Cacher ce fichier ?", hideQ2: "Cacher 2 fichiers ?",
      hideBtn1: "Cacher le fichier", hideBtn2: "Cacher les fichiers", done1: "Fichier protégé.",
      done2: "Fichiers protégés.", in1: "Il sera protégé dans|", in2: "Ils seront protégés dans|",
      moveN: "Déplacer 3 éléments vers...", progress: "2 sur 5", andMore: "et 4 de plus",
      errMin: "La clé doit comporter au moins 10 caractères.", newFolderN: "Nouveau dossier (2)",
      image: "Image PNG", file: "Fichier ZIP", movedTo: "Déplacé vers Fotos.",
    },
    de: {
      items1: "1 Element", items0: "0 Elemente", items1234: "1234 Elemente", selected1: "1 Element ausgewählt",
      selected3: "3 Elemente ausgewählt", hideQ1: "Diese Datei verstecken?", hideQ2: "2 Dateien verstecken?",
      hideBtn1: "Datei verstecken", hideBtn2: "Dateien verstecken", done1: "Datei geschützt.",
      done2: "Dateien geschützt.", in1: "Sie wird in|geschützt", in2: "Sie werden in|geschützt",
      moveN: "3 Elemente verschieben nach...", progress: "2 von 5", andMore: "und 4 weitere",
      errMin: "Der Schlüssel muss mindestens 10 Zeichen lang sein.", newFolderN: "Neuer Ordner (2)",
      image: "PNG-Bild", file: "ZIP-Datei", movedTo: "Verschoben nach Fotos.",
    },
    it: {
      items1: "1 elemento", items0: "0 elementi", items1234: "1234 elementi", selected1: "1 elemento selezionato",
      selected3: "3 elementi selezionati", hideQ1: "Nascondere questo file?", hideQ2: "Nascondere 2 file?",
      hideBtn1: "Nascondi file", hideBtn2: "Nascondi file", done1: "File protetto.", done2: "File protetti.",
      in1: "Sarà protetto in|", in2: "Saranno protetti in|", moveN: "Sposta 3 elementi in...",
      progress: "2 di 5", andMore: "e altri 4", errMin: "La chiave deve avere almeno 10 caratteri.",
      newFolderN: "Nuova cartella (2)", image: "Immagine PNG", file: "File ZIP", movedTo: "Spostato in Fotos.",
    },
  };

  test.each(languages.map((l) => l.code))("%s", (code) => {
    const t = tables[code];
    const around = (n: number) => {
      const { before, after } = t.protectedIn(n);
      return `${before}|${after}`;
    };
    expect({
      items1: t.items(1), items0: t.items(0), items1234: t.items(1234), selected1: t.selectedN(1),
      selected3: t.selectedN(3), hideQ1: t.hideQ(1), hideQ2: t.hideQ(2), hideBtn1: t.hideBtn(1),
      hideBtn2: t.hideBtn(2), done1: t.doneTitle(1), done2: t.doneTitle(2), in1: around(1), in2: around(2),
      moveN: t.moveN(3), progress: t.progress(2, 5), andMore: t.andMore(4), errMin: t.errMin(10),
      newFolderN: t.newFolderN(2), image: t.typeImage("PNG"), file: t.typeFile("ZIP"), movedTo: t.movedTo("Fotos"),
    }).toEqual(cases[code]);
  });
});

describe("start-up language", () => {
  test.each<[string | null, string[], Lang]>([
    [null, ["de-AT", "en-US"], "de"],
    [null, ["zh-CN"], "pt"],
    [null, ["pt-PT"], "pt"],
    [null, ["en-GB"], "en"],
    [null, ["zh-CN", "ja", "FR-ca"], "fr"],
    [null, ["it"], "it"],
    [null, [], "pt"],
    ["es", ["de-AT"], "es"],
    // Only the six codes count as stored; anything else falls through.
    ["es-ES", ["de-AT"], "de"],
    ["xx", [], "pt"],
  ])("stored %j, preferred %j → %s", (stored, preferred, lang) => {
    expect(pickLanguage(stored, preferred)).toBe(lang);
  });
});
