/*
 * Defines each failure text as a compile-time view of a string literal, then gathers them in a
 * table that pairs every text with its key. A constant given to base::fail() is copied into the
 * Error, and Errors compare by text alone, so two constants with the same wording would count as
 * the same failure. The table lets code walk the pairs without naming the constants. A new message
 * therefore needs a constant, a table row and a larger array size.
 */
#pragma once
// The backend's message catalogue. Each text is shown to the user through the
// page, which recognises it letter for letter and translates it; the names are
// the page's error keys. Change a text here and in the page's pt-BR table together.
#include <array>
#include <string_view>

#include "base/layer.h"

namespace mv::base::msg {

// Matching letter for letter makes the encoding matter too: an accented letter saved in another
// encoding, or as a base letter plus a combining mark, looks the same but no longer compares
// equal.
inline constexpr std::string_view browser = "Não foi possível abrir o navegador.";
// Covers reading and writing alike; cantRead is the narrower text, for a file that could not be
// read.
inline constexpr std::string_view io = "Não foi possível ler ou gravar o arquivo.";
inline constexpr std::string_view locked = "O Marrowvale está bloqueado.";
inline constexpr std::string_view exists = "Já existe um cofre neste computador.";
// The minimum is spelled out in the text, so the length check that answers with this message has
// to use the same 10.
inline constexpr std::string_view minKey = "A chave precisa ter pelo menos 10 caracteres.";
inline constexpr std::string_view createFail = "Falha ao criar o cofre.";
// Blames the vault as a whole; indexCorrupt and blobCorrupt narrow the damage to the index or to
// one protected file.
inline constexpr std::string_view corrupt = "O cofre está corrompido.";
inline constexpr std::string_view noVault = "Nenhum cofre encontrado.";
inline constexpr std::string_view wrongKey = "Chave incorreta.";
inline constexpr std::string_view notFound = "Arquivo não encontrado.";
inline constexpr std::string_view winFolder =
    "Pastas não podem ser adicionadas, apenas arquivos. Escolha os arquivos de dentro da pasta.";
inline constexpr std::string_view cantProtect = "Este item não pode ser protegido.";
inline constexpr std::string_view already = "Este arquivo já está no Marrowvale.";
inline constexpr std::string_view targetGone = "A pasta de destino não existe mais.";
inline constexpr std::string_view cantRead = "Não foi possível ler o arquivo.";
inline constexpr std::string_view validate = "Falha ao validar a proteção do arquivo.";
// Adjacent literals are joined with nothing between them, so the space that ends the first piece
// is what separates the two sentences. The text also promises that nothing was changed, which
// holds only if the caller has undone its partial work before returning it.
inline constexpr std::string_view cantRemove =
    "Não foi possível remover o arquivo original. Ele pode estar aberto em outro programa. "
    "Nada foi alterado.";
inline constexpr std::string_view noProgram = "Nenhum programa disponível para abrir este arquivo.";
inline constexpr std::string_view badDest = "Destino inválido.";
inline constexpr std::string_view cantSave = "Não foi possível salvar neste local.";
inline constexpr std::string_view folderExists = "Já existe uma pasta com esse nome aqui.";
inline constexpr std::string_view folderNotFound = "Pasta não encontrada.";
inline constexpr std::string_view folderNotEmpty =
    "A pasta não está vazia. Mova ou restaure o conteúdo antes de excluir.";
inline constexpr std::string_view moveIntoSelf = "Não é possível mover uma pasta para dentro dela mesma.";
inline constexpr std::string_view indexCorrupt = "O índice do cofre está corrompido.";
inline constexpr std::string_view saveFail = "Falha ao salvar o cofre.";
inline constexpr std::string_view nameEmpty = "Digite um nome para a pasta.";
inline constexpr std::string_view nameLong = "O nome da pasta é longo demais.";
inline constexpr std::string_view deriveFail = "Falha ao derivar a chave.";
inline constexpr std::string_view protectFail = "Falha ao proteger o arquivo.";
inline constexpr std::string_view tooBig = "Arquivo grande demais.";
inline constexpr std::string_view writeFail = "Não foi possível gravar no cofre.";
inline constexpr std::string_view blobCorrupt = "O arquivo protegido está corrompido.";
inline constexpr std::string_view blobMissing = "Arquivo protegido não encontrado.";
inline constexpr std::string_view badName = "Nome de arquivo inválido.";
// Makes the same promise as cantRemove and cancelled: return it only when the vault and the
// original are as they were before the operation.
inline constexpr std::string_view sourceChanged = "O arquivo foi modificado enquanto era protegido. Nada foi alterado.";
inline constexpr std::string_view cancelled = "A operação foi cancelada. Nada foi alterado.";
inline constexpr std::string_view blobPresent = "O arquivo protegido ainda está no cofre.";
inline constexpr std::string_view filesMissing = "A pasta dos arquivos protegidos não está no cofre.";
inline constexpr std::string_view alreadyOpen = "O Marrowvale já está aberto em outra janela ou programa.";
// Kept apart from wrongKey so that the user knows which of the two secrets was refused.
inline constexpr std::string_view wrongCode = "Código de recuperação incorreto.";
inline constexpr std::string_view noRecovery = "Este cofre não tem uma chave de recuperação.";
inline constexpr std::string_view backupInside = "Escolha uma pasta fora do cofre para a cópia de segurança.";
// States two things at once, that the folder holds other files and that it is no backup of this
// vault, so it does not fit an empty folder.
inline constexpr std::string_view notBackup =
    "Esta pasta contém outros arquivos e não é uma cópia de segurança deste cofre.";
inline constexpr std::string_view backupWrite = "Não foi possível gravar a cópia de segurança nesta pasta.";
inline constexpr std::string_view noBackup = "Nenhuma cópia de segurança encontrada nesta pasta.";
// Starts with the whole text of `exists`, so texts have to be compared in full: a prefix match
// would take this one for the other.
inline constexpr std::string_view restoreExists =
    "Já existe um cofre neste computador. Só é possível restaurar uma cópia de segurança quando não há cofre.";

// One row of the table below; both views point at string literals, so a copied entry stays valid
// for the whole run. In the rows, the key is spelled exactly like the constant beside it. The
// array size is written by hand: a row too many fails to compile, but a size larger than the
// number of rows compiles and leaves entries with an empty key and text at the end.
struct CatalogueEntry {
  std::string_view key;
  std::string_view text;
};

// In the order of the page's `errors` table.
// clang-format off
inline constexpr std::array<CatalogueEntry, 47> catalogue{{
    {"browser", browser},         {"io", io},
    {"locked", locked},           {"exists", exists},
    {"minKey", minKey},           {"createFail", createFail},
    {"corrupt", corrupt},         {"noVault", noVault},
    {"wrongKey", wrongKey},       {"notFound", notFound},
    {"winFolder", winFolder},     {"cantProtect", cantProtect},
    {"already", already},         {"targetGone", targetGone},
    {"cantRead", cantRead},       {"validate", validate},
    {"cantRemove", cantRemove},   {"noProgram", noProgram},
    {"badDest", badDest},         {"cantSave", cantSave},
    {"folderExists", folderExists}, {"folderNotFound", folderNotFound},
    {"folderNotEmpty", folderNotEmpty}, {"moveIntoSelf", moveIntoSelf},
    {"indexCorrupt", indexCorrupt}, {"saveFail", saveFail},
    {"nameEmpty", nameEmpty},     {"nameLong", nameLong},
    {"deriveFail", deriveFail},   {"protectFail", protectFail},
    {"tooBig", tooBig},           {"writeFail", writeFail},
    {"blobCorrupt", blobCorrupt}, {"blobMissing", blobMissing},
    {"badName", badName},         {"sourceChanged", sourceChanged},
    {"cancelled", cancelled},
    {"blobPresent", blobPresent},
    {"filesMissing", filesMissing},
    {"alreadyOpen", alreadyOpen},
    {"wrongCode", wrongCode},
    {"noRecovery", noRecovery},
    {"backupInside", backupInside},
    {"notBackup", notBackup},
    {"backupWrite", backupWrite},
    {"noBackup", noBackup},
    {"restoreExists", restoreExists},
}};
// clang-format on

}  // namespace mv::base::msg
